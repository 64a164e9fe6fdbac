// The route item/[id]: one checklist item with its state, suggestion, priority, tags, note, alerts and sessions.
import { useLocalSearchParams, useNavigation, useRouter } from 'expo-router';
import { useLayoutEffect } from 'react';
import { Pressable, ScrollView, StyleSheet, Text, TextInput, View, type TextStyle } from 'react-native';

import {
  ARCHIVE_DAYS,
  AlertRow,
  SwipeAction,
  alertTitle,
  openSessionLink,
  openable,
  relativeTime,
  showAlertMenu,
  toolName,
} from '@/alerts';
import type { AlertEvent, ChecklistSession } from '@/backend';
import { confirm } from '@/host';
import { Button, Notice, Row, Section, a11y, pageWidth, sectionNote, useColors } from '@/ui';

import { PriorityChips, RankBadge, TagChips } from './chips';
import { CHECKED_DAYS, ITEM_NOTE_MAX, ITEM_TITLE_MAX } from './model';
import { UndoBar } from './UndoBar';
import { useItemScreen } from './useItemScreen';
import { useUndoKey } from './useUndo';
import { doneSuggestion, itemAttention, itemBlurb, projectName, removedIn, runningText } from './wording';

// The title field shows its focus by its tint underline.
const noOutline = { outlineStyle: 'none' } as unknown as TextStyle;
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function ItemScreen() {
  const { id } = useLocalSearchParams<{ id: string }>();
  const s = useItemScreen(String(id));
  const c = useColors();
  const router = useRouter();
  const navigation = useNavigation();
  useUndoKey(s.undo, s.redo);
  const { item, now } = s;
  const title = item?.project || 'Item';
  useLayoutEffect(() => navigation.setOptions({ title }), [navigation, title]);

  const done = Boolean(item?.checked_at);
  const attention = item ? itemAttention(item) : null;
  const suggestion = item && !attention ? doneSuggestion(item) : null;
  const running = item && !done ? runningText(item.running_since, now) : null;
  const working = item?.sessions.filter((x) => x.running_since).length ?? 0;
  const openAlerts = s.alerts.filter((a) => !a.resolved_at && !a.archived_at);
  const pastAlerts = s.alerts.filter((a) => a.resolved_at || a.archived_at);

  const openSession = (session: ChecklistSession) => {
    if (session.link && openable(session.link)) {
      openSessionLink(session.link).catch(() => s.sayError("Couldn't open the session."));
      return;
    }
    const target = session.event_id ?? session.latest_event_id;
    if (target) router.push({ pathname: '/alert/[id]', params: { id: target } });
    else
      s.sayError(
        `No alerts from this session are kept any more (archived ones go after ${ARCHIVE_DAYS} days), so there's nothing to open here.`,
      );
  };

  const archiveOpen = () => {
    const n = openAlerts.length;
    confirm(
      n === 1 ? 'Archive this item’s open alert?' : `Archive this item’s ${n} open alerts?`,
      `They move to the archive, where you can restore them for ${ARCHIVE_DAYS} days.`,
      'Archive',
      () => {
        // Only what is still open when the user confirms.
        const ids = s.alerts.filter((a) => !a.resolved_at && !a.archived_at).map((a) => a.id);
        if (ids.length > 0) void s.archive(ids, true);
      },
    );
  };

  // A handled alert can only be opened; any other one is archived or restored by swipe, hover or long press.
  const alertRow = (a: AlertEvent) => {
    const machine = a.machine_id ? s.computers[a.machine_id] : undefined;
    const at = new Date(now);
    const open = () => router.push({ pathname: '/alert/[id]', params: { id: a.id } });
    if (a.resolved_at) return <AlertRow key={a.id} event={a} machine={machine} now={at} onPress={open} />;
    const archived = Boolean(a.archived_at);
    const label = archived ? 'Restore' : 'Archive';
    const act = () => void s.archive([a.id], !archived);
    return (
      <SwipeAction key={a.id} label={label} tone={archived ? 'restore' : 'archive'} onAction={act}>
        <AlertRow
          event={a}
          machine={machine}
          now={at}
          hoverAction={{ label, onPress: act }}
          onPress={open}
          onLongPress={() => showAlertMenu(alertTitle(a), archived, act)}
        />
      </SwipeAction>
    );
  };

  return (
    <View style={[styles.root, { backgroundColor: c.background }]}>
      <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.content}>
        <View style={[pageWidth, styles.column]}>
          {s.error !== null && <Notice tone="error">{s.error}</Notice>}
          {s.restored && item && (
            <Notice>
              What you were typing when you were signed out is back. It isn’t saved until you leave the field.
            </Notice>
          )}
          {s.loaded && !item && s.error === null && (
            <Text style={[styles.gone, { color: c.secondary }]}>
              {`This item is gone. Done items are removed ${CHECKED_DAYS} days after they’re marked done.`}
            </Text>
          )}
          {item && (
            <>
              <View style={styles.head}>
                {!done && <RankBadge rank={s.rank} large />}
                {s.editedTitle === null ? (
                  <Pressable {...a11y({ role: 'button', hint: 'Renames this item' })} onPress={s.startRename}>
                    <Text
                      style={[
                        styles.title,
                        { color: done ? c.secondary : c.text },
                        done && { textDecorationLine: 'line-through' },
                      ]}
                    >
                      {item.title}
                    </Text>
                  </Pressable>
                ) : (
                  <TextInput
                    autoFocus
                    selectTextOnFocus
                    value={s.editedTitle}
                    onChangeText={s.setEditedTitle}
                    onSubmitEditing={() => void s.finishRename()}
                    onBlur={() => void s.finishRename()}
                    onKeyPress={(e) => {
                      if (e.nativeEvent.key === 'Escape') s.cancelRename();
                    }}
                    returnKeyType="done"
                    maxLength={ITEM_TITLE_MAX}
                    editable={!s.renaming}
                    accessibilityLabel="Item title"
                    style={[styles.title, styles.titleField, noOutline, { color: c.text, borderBottomColor: c.tint }]}
                  />
                )}
                {itemBlurb(item) !== null && <Text style={[styles.blurb, { color: c.text }]}>{itemBlurb(item)}</Text>}
                <Text style={[styles.meta, { color: c.secondary }]}>
                  {attention === 'failed' && <Text style={{ color: c.danger }}>Failed · </Text>}
                  {attention === 'needs_input' && <Text style={{ color: c.warning }}>Needs you · </Text>}
                  {[
                    projectName(item.project),
                    plural(s.alerts.length, 'alert') + (openAlerts.length > 0 ? `, ${openAlerts.length} open` : ''),
                    `added ${relativeTime(item.created_at, new Date(now))}`,
                  ].join(' · ')}
                </Text>
                {running !== null && (
                  <Text style={[styles.meta, styles.semi, { color: c.success }]}>
                    {`● ${running}${working > 1 ? ` · ${working} sessions working` : ''}`}
                  </Text>
                )}
                {done && <Text style={[styles.meta, { color: c.secondary }]}>{removedIn(item.checked_at!, now)}</Text>}
                {s.editedTitle === null ? (
                  <Pressable accessibilityRole="button" onPress={s.startRename}>
                    <Text style={[styles.meta, styles.semi, { color: c.tint }]}>Rename</Text>
                  </Pressable>
                ) : (
                  <Text style={[styles.meta, { color: c.secondary }]}>
                    {s.renaming ? 'Saving…' : 'The AI on your computer won’t change a title you set.'}
                  </Text>
                )}
              </View>
              {suggestion && (
                <View style={[styles.suggestion, { borderColor: c.tint, backgroundColor: c.card }]}>
                  <Text style={[styles.suggestionTitle, { color: c.tint }]}>Looks done</Text>
                  <Text style={[styles.blurb, { color: c.text }]}>
                    {suggestion.reason ?? 'The AI on the computer thinks this work is finished.'}
                  </Text>
                  <Text style={[styles.hint, { color: c.secondary, marginTop: 4 }]}>
                    A suggestion from the coding agent on your computer, after reading the session. Only you mark items
                    done.
                  </Text>
                </View>
              )}
              <Button
                title={done ? 'Reopen' : 'Mark done'}
                variant={done ? 'plain' : 'primary'}
                disabled={s.busy}
                onPress={() => void s.toggleDone()}
              />
              {suggestion && (
                <Button title="Still working" variant="plain" disabled={s.busy} onPress={() => void s.stillWorking()} />
              )}
              {done && <Button title="Remove now" variant="destructive" disabled={s.busy} onPress={s.removeNow} />}
              {!done && (
                <View style={styles.block}>
                  <PriorityChips rank={s.rank} onPick={(r) => void s.pickRank(r)} />
                  <Text style={[styles.hint, styles.sides, { color: c.secondary }]}>
                    {`Its priority in ${projectName(item.project)}. Drag items on the checklist to order them freely.`}
                  </Text>
                </View>
              )}
              <View style={styles.block}>
                <TagChips tags={item.tags} onToggle={(tag, on) => void s.toggleTag(tag, on)} />
                <Text style={[styles.hint, styles.sides, { color: c.secondary }]}>
                  What it’s waiting for. The AI on your computer sets these too, but yours always win.
                </Text>
              </View>
              <Section title="Note" style={styles.above}>
                <TextInput
                  multiline
                  autoFocus={s.restored && !s.restoredTitle}
                  value={s.noteText}
                  onChangeText={s.setNoteText}
                  onBlur={() => void s.saveNote()}
                  maxLength={ITEM_NOTE_MAX}
                  editable={!s.noteSaving}
                  placeholder="Anything to remember: what's left, what you're waiting for, how to test it"
                  placeholderTextColor={c.secondary}
                  accessibilityLabel="Note on this item"
                  style={[sectionNote, styles.note, { color: c.text }]}
                />
              </Section>
              <Text style={[styles.hint, styles.underSection, { color: c.secondary }]}>
                {s.noteSaving
                  ? 'Saving…'
                  : 'Only you write it. The coding agent on your computer reads it when it sorts sessions and judges whether this looks done.'}
              </Text>
              <Text style={[styles.small, { color: c.secondary }]}>ALERTS</Text>
              {s.alerts.length === 0 ? (
                <Text style={[styles.empty, { color: c.secondary }]}>
                  {`No alerts kept for this item. Archived alerts go after ${ARCHIVE_DAYS} days and handled ones soon after; the item and its sessions stay until you mark it done.`}
                </Text>
              ) : (
                <View style={styles.alerts}>
                  {openAlerts.length === 0 ? (
                    <Text style={[styles.empty, { color: c.secondary }]}>No open alerts.</Text>
                  ) : (
                    openAlerts.map(alertRow)
                  )}
                  {pastAlerts.length > 0 && (
                    <Pressable accessibilityRole="button" onPress={() => s.setShowPast(!s.showPast)}>
                      <Text style={[styles.meta, styles.semi, styles.linkSides, { color: c.tint }]}>
                        {`${s.showPast ? 'Hide' : 'Show'} ${pastAlerts.length} handled or archived`}
                      </Text>
                    </Pressable>
                  )}
                  {s.showPast && pastAlerts.map(alertRow)}
                </View>
              )}
              {openAlerts.length > 0 && (
                <Button
                  title={
                    openAlerts.length === 1 ? 'Archive the open alert' : `Archive ${openAlerts.length} open alerts`
                  }
                  variant="plain"
                  onPress={archiveOpen}
                />
              )}
              <Section title={`Sessions (${item.sessions.length})`} style={styles.above}>
                {item.sessions.map((x, i) => {
                  const runs = runningText(x.running_since, now);
                  const detail = [
                    runs ? `● ${runs}` : null,
                    toolName(x.tool),
                    x.machine,
                    x.moved_at
                      ? `moved on ${relativeTime(x.moved_at, new Date(now))}`
                      : `last alert ${relativeTime(x.active_at, new Date(now))}`,
                    !x.event_id && !x.latest_event_id && !x.link ? 'no alerts kept' : null,
                  ]
                    .filter(Boolean)
                    .join(' · ');
                  return (
                    <Row
                      key={`${x.tool}:${x.session_id}`}
                      title={x.label || toolName(x.tool)}
                      detail={detail}
                      last={i === item.sessions.length - 1}
                      accessibilityHint={x.link ? 'Opens the session' : "Opens the session's newest alert"}
                      onPress={() => openSession(x)}
                    />
                  );
                })}
              </Section>
            </>
          )}
        </View>
      </ScrollView>
      <UndoBar onUndo={(e) => void s.undo(e)} onRedo={(e) => void s.redo(e)} />
    </View>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1 },
  content: { padding: 16, paddingBottom: 96 },
  column: { gap: 14 },
  gone: { textAlign: 'center', fontSize: 16, lineHeight: 22, marginTop: 40 },
  head: { gap: 6 },
  title: { fontSize: 24, fontWeight: '700' },
  titleField: { borderBottomWidth: 2, paddingVertical: 2 },
  blurb: { fontSize: 16, lineHeight: 22 },
  meta: { fontSize: 15 },
  semi: { fontWeight: '600' },
  suggestion: { borderRadius: 12, borderWidth: 1, padding: 14, gap: 4 },
  suggestionTitle: { fontSize: 15, fontWeight: '700' },
  hint: { fontSize: 13, lineHeight: 18 },
  sides: { marginHorizontal: 4 },
  linkSides: { marginHorizontal: 16 },
  block: { gap: 8, marginTop: 6 },
  above: { marginTop: 10 },
  note: { minHeight: 72 },
  underSection: { marginHorizontal: 16, marginTop: -8 },
  small: { fontSize: 13, marginLeft: 16, marginTop: 10 },
  empty: { fontSize: 14, lineHeight: 19, marginHorizontal: 16 },
  alerts: { gap: 10 },
});
