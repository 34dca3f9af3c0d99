// Lint of the page: TypeScript's recommended checks, the rules of React hooks and the
// accessibility rules for JSX. `npm run lint` fails on any finding, warnings included.
import js from "@eslint/js";
import jsxA11y from "eslint-plugin-jsx-a11y";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  jsxA11y.flatConfigs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    rules: {
      // A label's text may sit in spans two levels below it (a title line and a hint line beside
      // a check box); the default depth of two stops one level short of them.
      "jsx-a11y/label-has-associated-control": ["error", { depth: 3 }],
    },
  },
  {
    // Node scripts that hand functions to the browser under test, where they run with its globals.
    files: ["scripts/**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
  {
    // Pointer shortcuts beside a keyboard path of their own: pressing anywhere on a finding card
    // toggles it, while the header button inside does the same from the keyboard; a press on a
    // dialog's backdrop closes it, while Escape and the close button do so from the keyboard.
    // Giving the card or the backdrop a role and key handlers would add a second, redundant stop
    // to the tab order.
    files: ["src/components/FindingCard.tsx", "src/components/modal/ModalBackdrop.tsx"],
    rules: {
      "jsx-a11y/click-events-have-key-events": "off",
      "jsx-a11y/no-noninteractive-element-interactions": "off",
      "jsx-a11y/no-static-element-interactions": "off",
    },
  },
);
