// A letter, then letters, digits, "+", "." or "-", then "://", in either case.
const SCHEME_PREFIX = /^[a-z][a-z0-9+.-]*:\/\//i;

export function startsWithScheme(text: string): boolean {
  return SCHEME_PREFIX.test(text);
}
