// How finding categories read on the page: the variant names, except the three acronyms and
// "SpunContent". Anything else is shown as it came.
const CATEGORY_LABELS: Record<string, string> = { Seo: "SEO", Aeo: "AEO", SpunContent: "Content" };

export function categoryLabel(category: string): string {
  return CATEGORY_LABELS[category] ?? category;
}
