import { afterEach, describe, expect, it, vi } from 'vitest';
import { Coalesced } from './coalesced';

/** A run whose calls end when the test says, recording the state each one read. */
function heldRuns(restMs = 0) {
  const ends: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  const read: number[] = [];
  const state = { value: 0 };
  const runs = new Coalesced(() => {
    read.push(state.value);
    return new Promise<void>((resolve, reject) => ends.push({ resolve, reject }));
  }, restMs);
  return { runs, ends, read, state };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe('coalesced runs', () => {
  it('a burst during a run costs one more run, which reads the newest state', async () => {
    const { runs, ends, read, state } = heldRuns();
    const first = runs.request();
    const burst = Array.from({ length: 2000 }, (_, i) => {
      state.value = i + 1;
      return runs.request();
    });
    let settled = 0;
    burst.forEach((p) => void p.then(() => settled++));
    expect(read).toEqual([0]);

    ends[0].resolve();
    await first;
    await flush();
    expect(read).toEqual([0, 2000]);
    expect(settled).toBe(0); // the burst waits for the run that read its state

    ends[1].resolve();
    await Promise.all(burst);
    expect(read).toEqual([0, 2000]);
  });

  it('a request while one waits shares it; one during the waiting run gets a run of its own', async () => {
    const { runs, ends, read } = heldRuns();
    void runs.request();
    const a = runs.request();
    const b = runs.request();
    expect(a).toBe(b);
    ends[0].resolve();
    await flush();
    expect(read).toHaveLength(2);
    const c = runs.request();
    expect(c).not.toBe(a);
    ends[1].resolve();
    await a;
    await flush();
    expect(read).toHaveLength(3);
    ends[2].resolve();
    await c;
  });

  it('a request after the runs ended starts at once', async () => {
    const { runs, ends, read } = heldRuns();
    const first = runs.request();
    ends[0].resolve();
    await first;
    void runs.request();
    expect(read).toHaveLength(2);
  });

  it('a failed run rejects its callers and the waiting run still starts', async () => {
    const { runs, ends, read } = heldRuns();
    const first = runs.request();
    const second = runs.request();
    ends[0].reject('host gone');
    await expect(first).rejects.toBe('host gone');
    await flush();
    expect(read).toHaveLength(2);
    ends[1].resolve();
    await expect(second).resolves.toBeUndefined();
  });

  describe('with a rest', () => {
    afterEach(() => vi.useRealTimers());

    it.each([
      ['asked for during a run', true],
      ['asked for during the rest after it', false],
    ])('a run %s starts once the rest after the run before has passed', async (_name, during) => {
      vi.useFakeTimers();
      const { runs, ends, read } = heldRuns(500);
      void runs.request();
      if (during) void runs.request();
      ends[0].resolve();
      await flush();
      await vi.advanceTimersByTimeAsync(100);
      if (!during) void runs.request();
      await vi.advanceTimersByTimeAsync(398);
      expect(read).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(2);
      expect(read).toHaveLength(2);
    });

    it('a request after the rest starts at once', async () => {
      vi.useFakeTimers();
      const { runs, ends, read } = heldRuns(500);
      void runs.request();
      ends[0].resolve();
      await flush();
      await vi.advanceTimersByTimeAsync(500);
      void runs.request();
      expect(read).toHaveLength(2);
    });
  });
});
