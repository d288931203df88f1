// The show model's view in Preact: AppShell keeps one `ShowModel` for its whole life and renders
// again at each of its changes. The model is fetched at mount and follows the host's
// "rotation-changed" until AppShell is removed.
import { useEffect, useState } from 'preact/hooks';
import { ShowModel } from './showModel';

export function useShow(showStatus: (text: string) => void): ShowModel {
  const [model] = useState(() => new ShowModel(showStatus));
  const [, shown] = useState(model.state);
  useEffect(() => model.open(() => shown(model.state)), []);
  return model;
}

export type Show = ShowModel;
