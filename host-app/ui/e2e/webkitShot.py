#!/usr/bin/env python3
# Snapshot of the page in WebKitGTK (the engine of the real windows) over the
# in-page fake host, with a few seeded singers. Test tooling only.
# Usage (with dist served on URL): xvfb-run -a /usr/bin/python3 e2e/webkitShot.py URL e2e/fakeHost.js out.png [script]
# The optional script runs in the page once it has loaded (e.g. a click on a tab).
# The fake host announces the commands the host's command list marks (src/api/host_commands.json,
# as in hostCommands.mjs).
# Needs Debian's python3-gi, python3-gi-cairo and gir1.2-webkit2-4.1.
import json, os, sys, gi
gi.require_version('WebKit2', '4.1'); gi.require_version('Gtk', '3.0')
from gi.repository import WebKit2, Gtk, GLib
url, fake, out = sys.argv[1], sys.argv[2], sys.argv[3]
action = sys.argv[4] if len(sys.argv) > 4 else ''
here = os.path.dirname(os.path.abspath(__file__))
commands = os.path.join(here, '..', 'src', 'api', 'host_commands.json')
announced = [c['name'] for c in json.load(open(commands)) if c['announces']]
seed = """
(() => { const h = window.__fakeHost; const id = (n) => n + '-0000-4000-8000-000000000000';
h.singers.push({id: id('a'), name: 'Ann', is_paused: false}, {id: id('b'), name: 'Bob', is_paused: true}, {id: id('c'), name: 'Cy', is_paused: false});
h.rounds.push([{request_id: 'r1', song_id: 's1', singer_ids: [id('a')], title: 'Jolene', artist: 'Dolly Parton', filepath: 'x'},
               {request_id: 'r2', song_id: 's2', singer_ids: [id('a'), id('c')], title: 'Islands in the Stream', artist: 'Kenny Rogers', filepath: 'y'}]);
})();
"""
win = Gtk.OffscreenWindow(); win.set_default_size(1200, 800)
ucm = WebKit2.UserContentManager()
for src in [f'window.__fakeAnnounced = {json.dumps(announced)};', open(fake).read(), seed]:
    ucm.add_script(WebKit2.UserScript.new(src, WebKit2.UserContentInjectedFrames.TOP_FRAME, WebKit2.UserScriptInjectionTime.START, None, None))
view = WebKit2.WebView.new_with_user_content_manager(ucm)
view.set_size_request(1200, 800)
win.add(view); win.show_all()
def snap():
    def done(v, res):
        surf = v.get_snapshot_finish(res); surf.write_to_png(out); Gtk.main_quit()
    view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, done)
    return False
def loaded(v, ev):
    if ev != WebKit2.LoadEvent.FINISHED: return
    if action:
        GLib.timeout_add(700, lambda: view.evaluate_javascript(action, -1, None, None, None, None, None) and False)
    GLib.timeout_add(1800, snap)
view.connect('load-changed', loaded)
view.load_uri(url)
GLib.timeout_add(15000, Gtk.main_quit)
Gtk.main()
