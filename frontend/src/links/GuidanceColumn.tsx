const GUIDANCE = [
  [
    "Internal authority flow",
    "Use descriptive internal links from established pages to priority content. Avoid isolated pages and repetitive anchors.",
  ],
  [
    "Citation quality",
    "Prefer relevant editorial references over raw volume. Review source context, anchor wording, follow status, and destination fit.",
  ],
  [
    "Link maintenance",
    "Recheck important placements after source redesigns. Restore lost links only when the original reference remains useful and accurate.",
  ],
] as const;

function GuidanceCard({ title, text }: { title: string; text: string }) {
  return (
    <div className="rounded-xl border border-surface-600 bg-surface-800 p-4">
      <h4 className="text-sm font-semibold text-neutral-200">{title}</h4>
      <p className="mt-1 text-xs text-neutral-400">{text}</p>
    </div>
  );
}

export function GuidanceColumn() {
  return (
    <aside aria-label="Link guidance" className="flex flex-col gap-3">
      <div className="rounded-xl border border-amber-500/30 bg-amber-950/60 p-4">
        <h4 className="text-[11px] font-semibold tracking-widest text-amber-300 uppercase">Coverage model</h4>
        <p className="mt-1 text-xs text-amber-100/80">
          Native discovery is intentionally bounded and robots-aware. It explores external citations and entity
          profiles connected to this site; results are verified but do not claim complete coverage of the public
          web.
        </p>
      </div>
      {GUIDANCE.map(([title, text]) => (
        <GuidanceCard key={title} title={title} text={text} />
      ))}
    </aside>
  );
}
