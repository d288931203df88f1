// The frame shared by the Break Tracks, Library and Settings pages.
import type { ComponentChildren } from 'preact';
import './pages.css';

export interface PageFrameProps {
  title: string;
  onBack: () => void;
  children: ComponentChildren;
}

export function PageFrame({ title, onBack, children }: PageFrameProps) {
  return (
    <div class="page">
      <div class="page-top">
        <button type="button" class="secondary-button" onClick={onBack}>
          ← Back
        </button>
        <h1 class="page-title">{title}</h1>
      </div>
      {children}
    </div>
  );
}
