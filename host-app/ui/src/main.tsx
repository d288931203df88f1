import './styles/base.css';
import { render } from 'preact';
import { AppShell } from './AppShell';

render(<AppShell />, document.getElementById('app')!);
