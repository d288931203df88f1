// The types of hostCommands.mjs, for the page's unit tests.
export interface HostArg {
  key: string;
  type: string;
}

export interface HostCommand {
  name: string;
  args: HostArg[];
  /** Each success is followed by "rotation-changed". */
  announces: boolean;
}

export function hostCommandList(): HostCommand[];
export function announcedCommands(): string[];
