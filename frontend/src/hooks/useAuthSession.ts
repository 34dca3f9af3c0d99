import { useCallback, useState } from "react";
import { ApiClient } from "../api/client";
import { accountErrorText } from "../api/errors";
import type { AuthSessionView } from "../api/types";
import { useMounted } from "./useMounted";
import { usePolledCommand } from "./usePolledCommand";

export const SIGNED_OUT: AuthSessionView = {
  authenticated: false,
  configured: false,
  email: null,
  groups: [],
};

export type AuthSessionState = {
  session: AuthSessionView;
  loading: boolean;
  busy: boolean;
  status: string | null;
  error: string | null;
  refresh: () => Promise<void>;
  signIn: () => Promise<void>;
  signOut: () => Promise<void>;
};

const readSession = () => ApiClient.auth.getSession();

export function useAuthSession(): AuthSessionState {
  const [session, setSession] = useState<AuthSessionView>(SIGNED_OUT);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const isMounted = useMounted();

  // Read once when the hook starts; nothing reads it periodically.
  const load = usePolledCommand({
    call: readSession,
    onReply: (reply) => {
      setSession(reply);
      setError(null);
      setLoading(false);
    },
    onFailure: (failure) => {
      setError(accountErrorText(failure));
      setLoading(false);
    },
  });
  const refresh = useCallback(() => {
    setLoading(true);
    return load();
  }, [load]);

  // Shared frame of sign-in and sign-out: busy while it runs, the failure's text in `error`.
  const runAccountAction = useCallback(
    async (progress: string, action: () => Promise<AuthSessionView>, outcome: string) => {
      setBusy(true);
      setStatus(progress);
      setError(null);
      try {
        const reply = await action();
        if (!isMounted()) return;
        setSession(reply);
        setStatus(outcome);
      } catch (failure) {
        if (!isMounted()) return;
        setError(accountErrorText(failure));
        setStatus(null);
      }
      setBusy(false);
    },
    [isMounted],
  );

  // The native side opens the sign-in page in the system browser; complete_login answers once
  // the browser has come back or the wait has ended.
  const signIn = useCallback(
    () =>
      runAccountAction(
        "Complete sign in in your browser.",
        async () => {
          await ApiClient.auth.startLogin();
          return ApiClient.auth.completeLogin();
        },
        "Signed in.",
      ),
    [runAccountAction],
  );

  const signOut = useCallback(
    () => runAccountAction("Signing out…", () => ApiClient.auth.logout(), "Signed out."),
    [runAccountAction],
  );

  return { session, loading, busy, status, error, refresh, signIn, signOut };
}
