import { describe, expect, it } from 'vitest';
import { ChangeGuard, PENDING_LIMIT_MS } from './hostControl';

// Poll 4 was the last one issued when the page sent 0.9 at time 1000.
function guarded() {
  const guard = new ChangeGuard<number>();
  const mark = guard.sent(0.9, 4, 1000);
  return { guard, mark };
}

describe('a pending change of a host control', () => {
  it.each([
    ['an old value read by a later poll', 0.95, 6, false],
    ['the value sent, read by a poll issued before it was sent', 0.9, 4, false],
    ['the value sent, read by a later poll', 0.9, 5, true],
    ['the value sent, written back as a 32-bit float', 0.8999999761581421, 5, true],
  ])('%s: shown %s', (_name, value, poll, shown) => {
    const { guard } = guarded();
    expect(guard.accepts(value, poll, 1100)).toBe(shown);
  });

  it('once a poll shows it, later values show', () => {
    const { guard } = guarded();
    expect(guard.accepts(0.9, 5, 1100)).toBe(true);
    expect(guard.accepts(0.5, 6, 1200)).toBe(true);
  });

  it('a failed or unseen change yields to the host', () => {
    const { guard, mark } = guarded();
    guard.failed({});
    expect(guard.accepts(1, 6, 1100)).toBe(false);
    guard.failed(mark);
    expect(guard.accepts(1, 6, 1100)).toBe(true);
    const later = guarded().guard;
    expect(later.accepts(1, 6, 1000 + PENDING_LIMIT_MS - 1)).toBe(false);
    expect(later.accepts(1, 6, 1000 + PENDING_LIMIT_MS)).toBe(true);
  });

  it('only the newest change is waited for', () => {
    const { guard } = guarded();
    guard.sent(0.8, 5, 1050);
    expect(guard.accepts(0.9, 6, 1100)).toBe(false);
    expect(guard.accepts(0.8, 6, 1100)).toBe(true);
  });
});
