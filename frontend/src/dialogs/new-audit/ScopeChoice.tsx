import type { AuditScope } from "./auditMode";

type ScopeChoiceProps = {
  scope: AuditScope;
  disabled: boolean;
  onChange: (scope: AuditScope) => void;
};

const CHOICES: [AuditScope, string, string][] = [
  ["site", "Site evidence", "Crawl architecture, sitemaps, canonicals, authority, and page checks."],
  ["page", "Single page", "Fast source-HTML review for one URL."],
];

export function ScopeChoice({ scope, disabled, onChange }: ScopeChoiceProps) {
  return (
    <fieldset>
      <legend className="text-xs font-medium text-neutral-300">Audit scope</legend>
      <div className="mt-1.5 grid gap-2 sm:grid-cols-2">
        {CHOICES.map(([value, title, text]) => {
          const chosen = value === scope;
          return (
            <button
              key={value}
              type="button"
              aria-pressed={chosen}
              disabled={disabled}
              onClick={() => onChange(value)}
              className={`rounded-xl border p-3 text-left transition-colors duration-150 disabled:opacity-60 ${
                chosen ? "border-brand-500 bg-brand-500/10" : "border-surface-600 hover:bg-surface-700"
              }`}
            >
              <span className="block text-sm font-semibold text-neutral-100">{title}</span>
              <span className="mt-0.5 block text-xs text-neutral-500">{text}</span>
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}
