import { useCallback, useEffect, useRef } from "react";

export type PolledCommand<T> = {
  // Calls the native side for the current input, or null when there is nothing to load. A new
  // function (a changed input) abandons the previous one's cycle and loads at once.
  call: (() => Promise<T>) | null;
  onReply: (reply: T) => void;
  onFailure: (failure: unknown) => void;
  // Left out for views that load only when they open and on request.
  pollMs?: number;
  // Whether the work behind this reply is still under way, so the command is called again.
  pollsAfter?: (reply: T) => boolean;
  // A failure keeps polling (a run that cannot be read yet is asked for again); otherwise a
  // failure leaves polling as the last applied reply set it.
  pollsAfterFailure?: boolean;
};

type Cycle = { load: () => Promise<void>; abandon: () => void };

function startCycle<T>(call: () => Promise<T>, pollMs: number | undefined, latest: () => PolledCommand<T>): Cycle {
  let abandoned = false;
  let issued = 0;
  let newestApplied = 0;
  let inFlight = 0;
  let timer: ReturnType<typeof setInterval> | undefined;

  const setPolling = (on: boolean) => {
    if (on && timer === undefined && pollMs !== undefined) {
      // A tick while a call is still out waits for the next one: calls of one input never
      // overlap on the timer's account.
      timer = setInterval(() => {
        if (inFlight === 0) void load();
      }, pollMs);
    } else if (!on && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };

  // Replies are applied only when newer than the last one applied: a refresh asked for while a
  // poll is out can answer first, and the poll's older reply must not undo what it showed.
  const load = async () => {
    const seq = ++issued;
    inFlight += 1;
    let outcome: { ok: true; reply: T } | { ok: false; failure: unknown };
    try {
      outcome = { ok: true, reply: await call() };
    } catch (failure) {
      outcome = { ok: false, failure };
    } finally {
      inFlight -= 1;
    }
    if (abandoned || seq < newestApplied) return;
    newestApplied = seq;
    const handlers = latest();
    if (outcome.ok) {
      handlers.onReply(outcome.reply);
      setPolling(handlers.pollsAfter?.(outcome.reply) ?? false);
    } else {
      handlers.onFailure(outcome.failure);
      if (handlers.pollsAfterFailure) setPolling(true);
    }
  };

  return {
    load,
    abandon: () => {
      abandoned = true;
      setPolling(false);
    },
  };
}

// Loads what a view shows through one command, at once and on request, and keeps calling it every
// `pollMs` while the last reply says the work behind it is unfinished. Replies of an abandoned
// input, of an unmounted view, or older than one already applied change nothing. Returns the
// refresh action, which resolves once its reply has been dealt with.
export function usePolledCommand<T>(command: PolledCommand<T>): () => Promise<void> {
  const { call, pollMs } = command;
  const latest = useRef(command);
  useEffect(() => {
    latest.current = command;
  });
  const cycle = useRef<Cycle | null>(null);

  useEffect(() => {
    if (call === null) return;
    const started = startCycle(call, pollMs, () => latest.current);
    cycle.current = started;
    void started.load();
    return () => {
      started.abandon();
      if (cycle.current === started) cycle.current = null;
    };
  }, [call, pollMs]);

  return useCallback(() => cycle.current?.load() ?? Promise.resolve(), []);
}
