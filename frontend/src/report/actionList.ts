import type { Finding, FindingCategory } from "../api/types";

export const PAGE_SIZE = 100;

// The report's category chips; "SpunContent" has none, its findings show only under All.
export const CATEGORY_CHIPS: readonly { value: FindingCategory | "All"; label: string }[] = [
  { value: "All", label: "All" },
  { value: "Seo", label: "SEO" },
  { value: "Aeo", label: "AEO" },
  { value: "Generative", label: "Generative" },
  { value: "Local", label: "Local" },
  { value: "Technical", label: "Technical" },
];

export type ActionCounts = { byCategory: Map<string, number>; critical: number; warning: number };

export function actionCounts(findings: readonly Finding[]): ActionCounts {
  const byCategory = new Map<string, number>([["All", findings.length]]);
  let critical = 0;
  let warning = 0;
  for (const finding of findings) {
    byCategory.set(finding.category, (byCategory.get(finding.category) ?? 0) + 1);
    if (finding.severity === "Critical") critical += 1;
    else if (finding.severity === "Warning") warning += 1;
  }
  return { byCategory, critical, warning };
}
