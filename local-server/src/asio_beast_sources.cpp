// Asio's and Beast's own compiled code, built once for the whole program: every target that
// uses them links corvella_beast, whose definitions make their headers declare this code
// instead of defining it inline in each file that includes them.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
