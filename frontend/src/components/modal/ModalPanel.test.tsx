import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, test } from "vitest";
import { ModalBackdrop, ModalPanel } from ".";

// A page with one button that opens a small dialog: a field named as the starting point, a
// check box and a close button.
function PageWithDialog({ startField = true }: { startField?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button">Before</button>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <ModalBackdrop onClose={() => setOpen(false)}>
          <ModalPanel titleId="test-title">
            <h2 id="test-title">Test dialog</h2>
            <button type="button">Work</button>
            <input aria-label="Name" {...(startField ? { "data-autofocus": true } : {})} />
            <input type="checkbox" aria-label="Option" />
            <button type="button" onClick={() => setOpen(false)}>
              Close
            </button>
          </ModalPanel>
        </ModalBackdrop>
      )}
      <button type="button">After</button>
    </>
  );
}

describe("a modal dialog and the keyboard", () => {
  test.each([
    ["the field it names", true, "Name"],
    ["its first control when it names none", false, "Work"],
  ])("opening moves focus to %s", async (_, startField, name) => {
    const user = userEvent.setup();
    render(<PageWithDialog startField={startField} />);
    await user.click(screen.getByRole("button", { name: "Open" }));
    expect(screen.getByRole(name === "Name" ? "textbox" : "button", { name })).toHaveFocus();
  });

  test("Tab and Shift+Tab wrap around the dialog's controls and never reach the page behind", async () => {
    const user = userEvent.setup();
    render(<PageWithDialog />);
    await user.click(screen.getByRole("button", { name: "Open" }));
    const work = screen.getByRole("button", { name: "Work" });
    const close = screen.getByRole("button", { name: "Close" });

    await user.tab();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab();
    expect(work).toHaveFocus();
    await user.tab({ shift: true });
    expect(close).toHaveFocus();
  });

  test("focus that left the dialog (a control turned disabled drops it) comes back in on the next Tab", async () => {
    const user = userEvent.setup();
    render(<PageWithDialog />);
    await user.click(screen.getByRole("button", { name: "Open" }));
    screen.getByRole("textbox", { name: "Name" }).blur();
    expect(document.body).toHaveFocus();

    await user.tab();
    expect(screen.getByRole("textbox", { name: "Name" })).toHaveFocus();
  });

  test("closing gives focus back to the button that opened the dialog", async () => {
    const user = userEvent.setup();
    render(<PageWithDialog />);
    const open = screen.getByRole("button", { name: "Open" });
    await user.click(open);
    await user.keyboard("{Shift>}{Tab}{/Shift}");
    await user.click(screen.getByRole("button", { name: "Close" }));

    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(open).toHaveFocus();
  });
});
