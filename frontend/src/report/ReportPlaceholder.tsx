export function ReportPlaceholder() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <h2 className="text-2xl font-bold text-neutral-100">Zelqor</h2>
      <p className="text-sm text-neutral-500">Select an existing audit from the sidebar, or start a new one to begin.</p>
    </div>
  );
}
