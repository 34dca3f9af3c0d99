// Stands in for a tab whose view is not part of this build yet; it shows no made-up data.
export function TabUnavailable({ subject }: { subject: string }) {
  return (
    <p className="rounded-xl border border-surface-600 bg-surface-800 px-4 py-6 text-center text-sm text-neutral-500">
      {subject} is not available yet.
    </p>
  );
}
