import { useEffect, useState } from "react";
import { invoke } from "./api/invoke";

type GovernorState = {
  mode: string;
  status: string;
  inference_threads: number;
  crawl_concurrency: number;
};

export function App() {
  const [state, setState] = useState<GovernorState | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    invoke<GovernorState>("get_governor_state")
      .then(setState)
      .catch((e: unknown) => setError(typeof e === "string" ? e : JSON.stringify(e)));
  }, []);

  return (
    <main className="p-8 font-sans">
      <h1 className="text-2xl font-semibold">Zelqor</h1>
      {state && (
        <p data-testid="governor">
          {state.mode} · {state.status} · {state.inference_threads} threads ·{" "}
          {state.crawl_concurrency} crawl workers
        </p>
      )}
      {error && <p role="alert">{error}</p>}
    </main>
  );
}
