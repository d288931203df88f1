// A refresh that events ask for, run so that a burst of events costs a few runs instead of one
// per event: one run in flight and at most one waiting behind it. The waiting run starts when
// the one in flight has ended and reads the state as it is then, so it serves every request
// made in the meantime. Runs never overlap, so their answers arrive in the order they started.
// A rest after each run spaces out the runs of a long burst, which leaves the host free for other
// calls in between.
export class Coalesced {
  private running: Promise<void> | null = null;
  private waiting: Promise<void> | null = null;
  private lastEnd = -Infinity;

  /** `run` reads the newest state each time it is called; a run starts `restMs` after the run
   *  before it ended at the soonest. */
  constructor(
    private readonly run: () => Promise<void>,
    private readonly restMs = 0,
  ) {}

  /** Asks for a run; answers the end of a run that starts after this call (it rejects when
   *  that run does). */
  request(): Promise<void> {
    if (this.waiting !== null) return this.waiting;
    if (this.running === null && Date.now() >= this.lastEnd + this.restMs) return this.launch();
    const next = async () => {
      const rest = this.lastEnd + this.restMs - Date.now();
      if (rest > 0) await new Promise((resolve) => setTimeout(resolve, rest));
      this.waiting = null;
      return this.launch();
    };
    this.waiting = (this.running ?? Promise.resolve()).then(next, next);
    return this.waiting;
  }

  private launch(): Promise<void> {
    const run = this.run();
    this.running = run;
    const ended = () => {
      if (this.running === run) this.running = null;
      this.lastEnd = Date.now();
    };
    run.then(ended, ended);
    return run;
  }
}
