// The host's command list, for the tools that stand in for the host and for the page's unit
// tests: src/api/host_commands.json, checked in beside the page so that they need no C++ build.
// The host's command table writes the same list (host-app/tools/command_names), and the CTest
// test corvella_host_command_list fails, saying how to write the file anew, while they differ.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const hostCommandListPath = join(here, '..', 'src', 'api', 'host_commands.json');

/** Every host command: its name, its arguments' keys and types, whether it announces. */
export function hostCommandList() {
  return JSON.parse(readFileSync(hostCommandListPath, 'utf8'));
}

/** The commands whose success the host announces with "rotation-changed". */
export function announcedCommands() {
  return hostCommandList()
    .filter((command) => command.announces)
    .map((command) => command.name);
}
