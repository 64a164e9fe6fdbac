// The alert list's visible screen as static markup, the floor the benchmark measures the page against:
// the same texts and boxes (header, view switch, computers bar, filter chips, section header and the
// rows that fit) in the light colours, one element per text or box, no script.
import { readFileSync } from 'node:fs';

// The light colour table, read from the page's own source so that the floor draws what the page does.
const colours = readFileSync(new URL('../src/ui/colors.ts', import.meta.url), 'utf8');
const light = colours.slice(colours.indexOf('LIGHT_COLORS'), colours.indexOf('}', colours.indexOf('LIGHT_COLORS')));
const C = Object.fromEntries([...light.matchAll(/(\w+): '(#[0-9A-F]{6})'/gi)].map((m) => [m[1], m[2]]));

export const css = `
.floor { position: fixed; inset: 0; z-index: 10000; overflow: hidden; background: ${C.background};
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; color: ${C.text}; }
.floor * { box-sizing: border-box; margin: 0; }
.floor .nav { height: 64px; display: flex; align-items: center; justify-content: space-between; padding: 0 16px;
  border-bottom: 1px solid ${C.border}; font-size: 17px; }
.floor .nav b { font-weight: 600; }
.floor .list { padding: 16px; display: flex; flex-direction: column; }
.floor .head { display: flex; flex-direction: column; gap: 10px; margin-bottom: 6px; }
.floor .tabs { display: flex; background: ${C.border}; border-radius: 10px; padding: 3px; }
.floor .tab { flex: 1; text-align: center; padding: 7px 0; border-radius: 8px; font-size: 15px; font-weight: 600;
  color: ${C.secondary}; }
.floor .tab.on { background: ${C.card}; color: ${C.text}; }
.floor .bar { display: flex; align-items: center; gap: 10px; background: ${C.card}; border-radius: 12px;
  padding: 8px 8px 8px 14px; font-size: 16px; font-weight: 500; }
.floor .bar .count { flex: 1; }
.floor .pill { background: ${C.tint}; color: ${C.tintText}; border-radius: 16px; padding: 7px 12px; font-size: 15px;
  font-weight: 600; }
.floor .chips { display: flex; flex-wrap: wrap; gap: 8px; }
.floor .chip { background: ${C.card}; border-radius: 16px; padding: 6px 12px; font-size: 14px; font-weight: 500;
  max-width: 200px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.floor .chip.on { background: ${C.tint}; color: ${C.tintText}; }
.floor .divider { height: 1px; margin: 2px 0; background: ${C.border}; }
.floor .clear { align-self: flex-end; font-size: 15px; color: ${C.secondary}; }
.floor .section { font-size: 13px; font-weight: 600; letter-spacing: 0.5px; color: ${C.secondary}; margin-bottom: 8px; }
.floor .card { position: relative; background: ${C.card}; border: 2px solid transparent; border-radius: 14px;
  padding: 14px; display: flex; flex-direction: column; gap: 4px; margin-bottom: 10px; }
.floor .top { display: flex; align-items: center; justify-content: space-between; gap: 8px; }
.floor .badge { display: flex; align-items: center; gap: 6px; font-size: 14px; font-weight: 600; }
.floor .dot { width: 8px; height: 8px; border-radius: 4px; background: currentColor; }
.floor .time { font-size: 13px; font-variant-numeric: tabular-nums; color: ${C.secondary}; }
.floor .title { font-size: 17px; font-weight: 600; display: -webkit-box; -webkit-line-clamp: 2;
  -webkit-box-orient: vertical; overflow: hidden; }
.floor .short { color: ${C.secondary}; }
.floor .note { font-size: 15px; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical;
  overflow: hidden; }
.floor .meta { font-size: 14px; color: ${C.secondary}; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.floor .meta.room { margin-right: 84px; }
.floor .open { position: absolute; right: 12px; bottom: 10px; border: 1px solid ${C.tint}; border-radius: 999px;
  padding: 5px 12px; background: ${C.background}; color: ${C.tint}; font-size: 14px; font-weight: 600; }
`;

const TOOLS = { claude: 'Claude Code', codex: 'Codex', gemini: 'Gemini CLI' };
const STATUS = { finished: ['Finished', C.success], needs_input: ['Needs you', C.warning] };
const escape = (s) => s.replace(/[&<>"]/g, (ch) => `&#${ch.charCodeAt(0)};`);

function duration(s) {
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = Math.floor(s % 60);
  if (h > 0) return m ? `${h}h ${m}m` : `${h}h`;
  if (m > 0) return r ? `${m}m ${r}s` : `${m}m`;
  return `${r}s`;
}

function row(e, machineName) {
  const [label, colour] = STATUS[e.type];
  const short = `#${e.session_id.replace(/[^A-Za-z0-9]/g, '').slice(0, 4)}`;
  const meta = [e.project, machineName, `${TOOLS[e.tool]} in ${e.app}`, duration(e.duration_s)].join(' · ');
  return (
    `<div class="card"><div class="top"><span class="badge" style="color:${colour}"><i class="dot"></i>${label}</span>` +
    `<span class="time">${new Date(e.created_at).toLocaleDateString('en-US')}</span></div>` +
    `<div class="title"><span class="title-text">${escape(e.session_label)}</span> <span class="short">${short}</span></div>` +
    (e.session_note ? `<div class="note">${escape(e.session_note)}</div>` : '') +
    `<div class="meta${e.link ? ' room' : ''}">${escape(meta)}</div>` +
    (e.link ? '<span class="open">Open ↗</span>' : '') +
    '</div>'
  );
}

/** The screen showing `alerts` (the rows that fit, all of one computer) of `total` open alerts. */
export function floorScreen({ alerts, projects, machineName, total }) {
  const chips = (all, names, on) =>
    `<div class="chips"><span class="chip${on ? '' : ' on'}">${all}</span>` +
    names.map((n) => `<span class="chip${n === on ? ' on' : ''}">${escape(n)}</span>`).join('') +
    '</div>';
  const html =
    '<div class="nav"><span>Archive</span><b>Alerts</b><span>Settings</span></div><div class="list"><div class="head">' +
    `<div class="tabs"><span class="tab">Checklist</span><span class="tab on">Alerts (${total})</span></div>` +
    '<div class="bar"><span class="count">2 computers ›</span><span class="pill">+ Add computer</span></div>' +
    `<div>${chips('All computers', ['Studio Mac', machineName], machineName)}<div class="divider"></div>` +
    `${chips('All projects', projects, null)}</div><span class="clear">Clear all</span></div>` +
    '<div class="section">NEEDS ATTENTION</div>' +
    alerts.map((e) => row(e, machineName)).join('') +
    '</div>';
  return { css, html };
}
