import { useFocusEffect } from 'expo-router';
import { useCallback, useMemo, useRef, useState } from 'react';
import { ActivityIndicator, ScrollView, StyleSheet, Text, TextInput, View } from 'react-native';

import { machines, type AlertEvent, type Machine } from '@/backend';
import { unsavedTexts, useScreenError } from '@/saves';
import { userScope } from '@/session/userScope';
import { Button, Notice, Section, errorText, pageWidth, sectionNote, useColors } from '@/ui';
import { openSessionLink } from './links';
import {
  cachedAlert,
  cachedMachine,
  loadAlert,
  rememberMachines,
  setArchived,
  setSessionNote,
  withWrites,
} from './model';
import { useAlertWrites } from './useAlertWrites';
import { StatusBadge, statusColor } from './StatusBadge';
import {
  NOTE_MAX,
  alertTitle,
  appName,
  clockTime,
  deletionDate,
  formatDuration,
  shortSession,
  whenText,
} from './wording';

export type AlertDetailProps = { id: string; onArchived: () => void; refreshKey?: number };

async function readMachine(id: string): Promise<Machine | null> {
  const { data } = await machines.selectMachine(id);
  if (data) rememberMachines([data]);
  return data;
}

function detailRows(alert: AlertEvent, machine: Machine | null): [string, string][] {
  const rows: [string, string | null][] = [
    ['Session', shortSession(alert.session_id)],
    ['Project', alert.project],
    ['Computer', machine ? machine.name : 'Unknown computer'],
    ['App', appName(alert, true)],
    ['Took', formatDuration(alert.duration_s)],
    ['When', whenText(alert.created_at)],
  ];
  return rows.filter((r): r is [string, string] => r[1] != null && r[1] !== '');
}

/** One alert in full: it archives and restores it and saves the note on its session. */
export function AlertDetail({ id, onArchived, refreshKey }: AlertDetailProps) {
  const c = useColors();
  const cached = cachedAlert(id);
  // The alert as read (with what this page stored since the read began); shown with what it is writing.
  const [readAlert, setAlert] = useState<AlertEvent | null>(cached);
  const [machine, setMachine] = useState<Machine | null>(cached?.machine_id ? cachedMachine(cached.machine_id) : null);
  // The note's save may fail after the alert was left and opened again.
  const notice = useScreenError(`alert:${id}`);
  const [archiving, setArchiving] = useState(false);
  const notePlace = `alert:${id}:note`;
  const [noteText, setNoteText] = useState(() => unsavedTexts.get(notePlace) ?? cached?.session_note ?? '');
  const [saving, setSaving] = useState(false);
  const noteOwner = useRef<string | null>(unsavedTexts.get(notePlace) !== undefined ? id : (cached?.id ?? null));
  // Whether the user typed since the field was last filled: only then does a read leave the field alone.
  // The cached note the field starts with can be stale (saved from another alert of the session, or elsewhere).
  // Words whose save failed count as typed here.
  const noteTyped = useRef(unsavedTexts.get(notePlace) !== undefined);

  const overWrites = useAlertWrites((patch) => setAlert((shown) => shown && patch(shown)));
  const alert = useMemo(() => readAlert && overWrites([readAlert])[0], [overWrites, readAlert]);

  const { loadFailed, loaded } = notice;
  useFocusEffect(
    useCallback(() => {
      let live = true;
      const early = cachedAlert(id)?.machine_id ?? null;
      const earlyRead = early ? readMachine(early).catch(() => null) : null;
      loaded();
      (async () => {
        const answer = await loadAlert(id);
        if (!live) return;
        if (answer.error) return loadFailed(errorText("Couldn't load this alert", answer.error.message));
        const data = answer.data;
        if (!data) {
          setAlert(null);
          return loadFailed('This alert is no longer available.');
        }
        setAlert(data);
        if (noteOwner.current !== data.id || !noteTyped.current) {
          noteOwner.current = data.id;
          noteTyped.current = false;
          setNoteText(withWrites([data])[0].session_note ?? '');
        }
        const read = data.machine_id
          ? earlyRead && early === data.machine_id
            ? earlyRead
            : readMachine(data.machine_id).catch(() => null)
          : Promise.resolve(null);
        const found = await read;
        if (live) setMachine(found);
      })();
      return () => {
        live = false;
      };
      // A new refreshKey (the home screen loaded again) reads the alert again.
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, [id, refreshKey]),
  );

  if (!alert) {
    return (
      <View style={[styles.centre, { backgroundColor: c.background }]}>
        {notice.text ? <Notice tone="error">{notice.text}</Notice> : <ActivityIndicator color={c.secondary} />}
      </View>
    );
  }

  const saveNote = async () => {
    if (!alert || noteText.trim() === (alert.session_note ?? '')) return;
    notice.acting();
    setSaving(true);
    const place = `alert:${alert.id}:note`;
    const sent = noteText;
    const begun = userScope();
    const answer = await setSessionNote(alert.id, sent);
    setSaving(false);
    if (answer.error !== undefined) {
      // The words stay, here or when the alert is opened again, to be saved again.
      unsavedTexts.keep(place, sent, begun);
      return notice.writeFailed(errorText("Couldn't save the note", answer.error));
    }
    unsavedTexts.drop(place);
    noteTyped.current = false;
    setNoteText(answer.note ?? '');
  };

  const archived = alert.archived_at !== null;
  const toggleArchive = async () => {
    notice.acting();
    setArchiving(true);
    const error = await setArchived([alert.id], !archived);
    setArchiving(false);
    if (error !== null) return notice.writeFailed(errorText(archived ? "Couldn't restore" : "Couldn't archive", error));
    if (!archived) onArchived();
  };

  const open = () => {
    notice.acting();
    if (alert.link) openSessionLink(alert.link).catch(() => notice.writeFailed("Couldn't open the session."));
  };

  const rows = detailRows(alert, machine);
  return (
    <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.content}>
      <View style={[pageWidth, styles.column]}>
        <StatusBadge type={alert.type} size="large" />
        <Text selectable style={[styles.title, { color: c.text }]}>
          {alertTitle(alert)}
        </Text>
        {alert.summary ? (
          <View style={[styles.summaryBox, { backgroundColor: c.card, borderLeftColor: statusColor(alert.type, c) }]}>
            <Text selectable style={[styles.summary, { color: c.text }]}>
              {alert.summary}
            </Text>
          </View>
        ) : null}
        {alert.session_id ? (
          <>
            <Section title="Note">
              <TextInput
                accessibilityLabel="Note on this session"
                value={noteText}
                onChangeText={(text) => {
                  noteTyped.current = true;
                  setNoteText(text);
                }}
                placeholder="What's this session for?"
                placeholderTextColor={c.secondary}
                maxLength={NOTE_MAX}
                multiline
                blurOnSubmit
                // Enter ends the editing instead of adding a line; the blur that follows saves.
                onSubmitEditing={() => undefined}
                returnKeyType="done"
                editable={!saving}
                onBlur={saveNote}
                style={[sectionNote, styles.note, { color: c.text }]}
              />
            </Section>
            <Text style={[styles.hint, { color: c.secondary }]}>
              {saving ? 'Saving…' : 'Shown under the name of every alert from this session.'}
            </Text>
          </>
        ) : null}
        <Section>
          {rows.map(([label, value], i) => (
            <View
              key={label}
              style={[styles.detailRow, i < rows.length - 1 && { borderBottomWidth: 1, borderBottomColor: c.border }]}
            >
              <Text style={[styles.detailLabel, { color: c.secondary }]}>{label}</Text>
              <Text selectable numberOfLines={1} adjustsFontSizeToFit style={[styles.detailValue, { color: c.text }]}>
                {value}
              </Text>
            </View>
          ))}
        </Section>
        {alert.link ? (
          <>
            <Text
              selectable
              accessibilityRole="link"
              accessibilityLabel={`Session link: ${alert.link}`}
              onPress={open}
              style={[styles.link, { color: c.tint }]}
            >
              {alert.link}
            </Text>
            <Button title="Open session" variant="plain" onPress={open} />
          </>
        ) : null}
        {alert.resolved_at ? (
          <Text style={[styles.line, { color: c.secondary }]}>
            {alert.resolved_by === 'newer' ? 'Replaced by a newer alert from this session' : 'Handled at the computer'}{' '}
            {clockTime(alert.resolved_at)}.
          </Text>
        ) : null}
        {notice.text ? <Notice tone="error">{notice.text}</Notice> : null}
        {archived ? (
          <Text style={[styles.line, { color: c.secondary }]}>
            Archived. Deleted on {deletionDate(alert.archived_at!)} unless you restore it.
          </Text>
        ) : null}
        {archived || !alert.resolved_at ? (
          <Button
            title={archived ? 'Restore' : 'Archive'}
            variant="plain"
            loading={archiving}
            onPress={toggleArchive}
          />
        ) : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  centre: { flex: 1, padding: 24, alignItems: 'center', justifyContent: 'center' },
  content: { padding: 16 },
  column: { gap: 14 },
  title: { fontSize: 24, fontWeight: '700', marginTop: -4 },
  summaryBox: { borderRadius: 12, padding: 14, borderLeftWidth: 3 },
  summary: { fontSize: 16, lineHeight: 22 },
  note: { minHeight: 48 },
  hint: { fontSize: 13, marginTop: -8, paddingHorizontal: 16 },
  detailRow: {
    flexDirection: 'row',
    alignItems: 'center',
    justifyContent: 'space-between',
    paddingHorizontal: 16,
    paddingVertical: 12,
    gap: 12,
  },
  detailLabel: { fontSize: 15 },
  detailValue: { fontSize: 15, textAlign: 'right', flexShrink: 1 },
  link: { fontSize: 13, lineHeight: 18, textAlign: 'center', textDecorationLine: 'underline', marginBottom: -6 },
  line: { fontSize: 14, textAlign: 'center' },
});
