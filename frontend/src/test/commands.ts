// Test support: a scripted command bridge behind the mocked `invoke`. Test files mock the module
// with `vi.mock("<path>/api/invoke")` and then route commands through `mockCommands`.
import { act } from "@testing-library/react";
import { vi } from "vitest";
import { invoke, type CommandArgs } from "../api/invoke";

export type CommandHandler = (args: CommandArgs) => unknown;

export function mockCommands(handlers: Record<string, CommandHandler>) {
  const mocked = vi.mocked(invoke);
  mocked.mockImplementation((async (command: string, args: CommandArgs = {}) => {
    const handler = handlers[command];
    // What the bridge answers for a command that is not registered natively.
    if (!handler) throw `Command ${command} not found`;
    return handler(args);
  }) as typeof invoke);
  return mocked;
}

export function callsTo(command: string): CommandArgs[] {
  return vi
    .mocked(invoke)
    .mock.calls.filter(([name]) => name === command)
    .map(([, args]) => args ?? {});
}

export type Deferred<T> = {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (failure: unknown) => void;
};

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

// Lets pending replies settle and moves the fake clock, inside act so React applies the updates.
export async function advance(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Settles a deferred reply and lets React apply what follows from it.
export async function settle(action: () => void): Promise<void> {
  await act(async () => {
    action();
    await vi.advanceTimersByTimeAsync(0);
  });
}

// A command whose every call gets a reply of its own for the test to settle, in any order:
// `replies[n]` answers the n-th call.
export function deferredReplies<T>(): { replies: Deferred<T>[]; handler: CommandHandler } {
  const replies: Deferred<T>[] = [];
  const handler = () => {
    const reply = deferred<T>();
    replies.push(reply);
    return reply.promise;
  };
  return { replies, handler };
}
