// "+7" for a gain; losses and zero as they are ("-4", "0").
export function formatSigned(value: number): string {
  return value > 0 ? `+${value}` : String(value);
}
