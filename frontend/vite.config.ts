/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The icon stays a file of its own: the native build embeds exactly the four files.
  build: { outDir: "dist", emptyOutDir: true, assetsInlineLimit: 0 },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    // Deadlines for a test that hangs, not measures of speed: a busy two-core machine may take
    // many times longer than a quiet one over a test that renders hundreds of cards.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
