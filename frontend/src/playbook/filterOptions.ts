import type { Option } from "../components/FilterSelect";
import type { ActionFilters } from "./types";

// Every category a finding can carry; the run report's chips leave out "SpunContent".
export const CATEGORY_OPTIONS: readonly Option<ActionFilters["category"]>[] = [
  { value: "All", label: "All categories" },
  { value: "Seo", label: "SEO" },
  { value: "Aeo", label: "AEO" },
  { value: "Generative", label: "Generative" },
  { value: "Local", label: "Local" },
  { value: "Technical", label: "Technical" },
  { value: "SpunContent", label: "Content" },
];

export const SEVERITY_OPTIONS: readonly Option<ActionFilters["severity"]>[] = [
  { value: "All", label: "Any severity" },
  { value: "Critical", label: "Critical" },
  { value: "Warning", label: "Warning" },
  { value: "Info", label: "Info" },
];

export const EFFORT_OPTIONS: readonly Option<ActionFilters["effort"]>[] = [
  { value: "All", label: "Any effort" },
  { value: "Low", label: "Low effort" },
  { value: "Medium", label: "Medium effort" },
  { value: "High", label: "High effort" },
];
