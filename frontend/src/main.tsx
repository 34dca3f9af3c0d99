import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { AppShell } from "./shell/AppShell";

const root = document.getElementById("root");
if (!root) throw new Error("The page document has no #root element.");

createRoot(root).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
