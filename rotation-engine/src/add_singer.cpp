/*
 * Gives the new singer a fresh id and the context's clock time, then stores it; the name is not
 * checked against those in use.
 */
#include "corvella/rotation/add_singer.h"

namespace corvella::rotation {

SingerId add_singer(Session& session, std::string stage_name, const Context& ctx) {
  const auto id = ctx.new_id<SingerId>();
  session.singers.insert(Singer::create(id, std::move(stage_name), ctx.clock));
  return id;
}

} // namespace corvella::rotation
