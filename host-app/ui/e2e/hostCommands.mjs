// The host's command list as the build writes it (host-app/tools/command_names), for the tools
// that stand in for the host and for the page's unit tests: CORVELLA_HOST_COMMANDS names the
// file (CTest sets it for the page's unit tests), else the test build's own is read.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const testBuildList = join(here, '..', '..', '..', 'build-test', 'host-app', 'host_commands.json');

/** Every host command: its name, its arguments' keys and types, whether it announces. */
export function hostCommandList(path = process.env.CORVELLA_HOST_COMMANDS ?? testBuildList) {
  if (!existsSync(path)) {
    throw new Error(
      `no host command list at ${path}: build the tests, or set CORVELLA_HOST_COMMANDS to a build's host-app/host_commands.json`,
    );
  }
  return JSON.parse(readFileSync(path, 'utf8'));
}

/** The commands whose success the host announces with "rotation-changed". */
export function announcedCommands(path) {
  return hostCommandList(path)
    .filter((command) => command.announces)
    .map((command) => command.name);
}
