import { render } from 'preact';
import { AppShell } from './AppShell';
import './styles/base.css';

render(<AppShell />, document.getElementById('app')!);
