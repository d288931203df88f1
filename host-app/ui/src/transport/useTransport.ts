// The transport model's view in Preact: one model per deck for the deck's life, polling while
// it is mounted, drawn again at each of its changes.
import { useEffect, useState } from 'preact/hooks';
import { TransportModel, type TransportHooks } from './transportModel';

export function useTransport(hooks: TransportHooks): TransportModel {
  const [model] = useState(() => new TransportModel());
  const [, shown] = useState(model.state);
  model.hooks = hooks;
  useEffect(() => model.open(() => shown(model.state)), []);
  return model;
}
