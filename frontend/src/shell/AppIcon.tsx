import appIconUrl from "../assets/app-icon.png";

export function AppIcon({ className }: { className: string }) {
  return <img src={appIconUrl} alt="Zelqor" className={className} draggable={false} />;
}
