// The page's root: the header with its tabs and badges, the status message,
// and the open tab's content. Owns the show state shared by the Rotation tab.
import { useState } from 'preact/hooks';
import { BreakTracksPage } from './pages/BreakTracksPage';
import { LibraryPage } from './pages/LibraryPage';
import { RotationPanel } from './rotation/RotationPanel';
import { SettingsPage } from './pages/SettingsPage';
import { SingerDetails } from './rotation/SingerDetails';
import { SongSearch } from './search/SongSearch';
import { TransportBar } from './transport/TransportBar';
import { singerCountBadge } from './rotation/showTexts';
import { useStatusMessage } from './shared/statusTimers';
import { TABS, type TabId } from './tabs';
import { useShow } from './rotation/useShow';
import './app-shell.css';

export const STATUS_CLEAR_MS = 4000;

export function AppShell() {
  const [statusMessage, showStatus] = useStatusMessage(STATUS_CLEAR_MS);
  const show = useShow(showStatus);
  const { state } = show;
  const [activeTab, setActiveTab] = useState<TabId>('rotation');
  const countBadge = singerCountBadge(state.singerCount);
  const back = () => setActiveTab('rotation');

  return (
    <div class="app">
      <header class="app-header">
        <div class="brand">
          <span class="brand-emoji">🎤</span>
          <span class="brand-name">Corvella Karaoke</span>
        </div>
        <nav class="tabs" aria-label="Primary navigation">
          {TABS.map((tab) => (
            <button
              key={tab.id}
              type="button"
              class={`tab${tab.id === activeTab ? ' active' : ''}`}
              aria-current={tab.id === activeTab ? 'page' : undefined}
              onClick={() => setActiveTab(tab.id)}
            >
              {tab.label}
            </button>
          ))}
        </nav>
        {/* The status message sits in the header's free middle, clear of the now deck. */}
        <div class="status-slot">
          {statusMessage !== '' && (
            <div class="status-message" role="status">
              {statusMessage}
            </div>
          )}
        </div>
        <div class="status-bar">
          {countBadge !== null && <span class="badge">{countBadge}</span>}
          {state.nowPlaying !== null && state.playError === null && (
            <span class="badge badge-live">● LIVE</span>
          )}
        </div>
      </header>
      <main class="content">
        {activeTab === 'rotation' && (
          <div class="rotation-tab">
            <TransportBar
              nowPlaying={state.nowPlaying}
              onStart={show.start}
              onStop={show.stop}
              onSongCompleted={show.songCompleted}
              onPlayError={show.playFailed}
              onRefused={show.refresh}
            />
            <RotationPanel
              rotation={state.rotation}
              nowPlaying={state.nowPlaying}
              singers={state.singers}
              selectedSinger={state.selectedSinger}
              selectedSingerIds={state.selectedIds}
              onSelect={show.select}
              onAddSinger={show.addSinger}
              onDeleteSinger={show.deleteSingers}
              onPlaceWaitingSinger={show.placeWaitingSinger}
              onMoveRequest={show.moveRequest}
            />
            <div class="right-column">
              <SongSearch
                selectedSinger={state.selectedSinger}
                onAddSong={show.addSong}
                onScanComplete={show.refresh}
              />
              <SingerDetails
                selectedSinger={state.selectedSinger}
                history={state.history}
                activeQueue={state.activeQueue}
                onRequestAgain={show.requestAgain}
              />
            </div>
          </div>
        )}
        {activeTab === 'break-tracks' && <BreakTracksPage onBack={back} />}
        {activeTab === 'library' && <LibraryPage onBack={back} />}
        {activeTab === 'settings' && <SettingsPage onBack={back} />}
      </main>
    </div>
  );
}
