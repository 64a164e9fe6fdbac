// The setup wizard: the install command with a pairing code, then the new computer and its first alert.
import { useRouter } from 'expo-router';
import { useEffect, useState, type ReactNode } from 'react';
import { Pressable, ScrollView, StyleSheet, Text, View } from 'react-native';

import { markSetupSeen } from '@/alerts';
import { useSession } from '@/session';
import { Button, a11y, groupItem, pageWidth, useColors } from '@/ui';
import { INSTALL_COMMANDS, defaultOsTab, pairingCommand, type OsFamily } from './pairing';
import { useWizard } from './useWizard';
import { alertText, allDone, headingAndLead, installText, stepLabel, wizardSteps, type Step } from './wizard';

const TABS: readonly { key: OsFamily; label: string }[] = [
  { key: 'unix', label: 'macOS & Linux' },
  { key: 'windows', label: 'Windows' },
];
const TAB_KEYS = TABS.map((t) => t.key);

export function SetupScreen() {
  const c = useColors();
  const router = useRouter();
  const { session } = useSession();
  const [tab, setTab] = useState<OsFamily>(() =>
    defaultOsTab(typeof navigator === 'undefined' ? '' : navigator.userAgent),
  );
  const { progress, code, codeTried, addAnother } = useWizard();

  useEffect(() => {
    if (session?.user?.id) markSetupSeen(session.user.id);
  }, [session]);

  const p = progress ?? { connected: [], added: null, alert: false };
  const steps = wizardSteps(p, code !== null, codeTried);
  const done = allDone(p);
  const text = (t: string, small = false) => (
    <Text style={[small ? styles.small : styles.body, { color: c.secondary }]}>{t}</Text>
  );

  const body = (step: Step): ReactNode => {
    const added = p.added;
    if (step.key === 'install') {
      if (added) return text(`Installed on ${added.name}.`);
      if (!codeTried) return null;
      return (
        <>
          {text(installText(p, code !== null))}
          <View accessibilityRole="tablist" style={[styles.tabs, { backgroundColor: c.border }]}>
            {TABS.map((t) => (
              <Pressable
                key={t.key}
                {...a11y({ role: 'tab', state: { selected: tab === t.key } })}
                {...groupItem('tab', TAB_KEYS, t.key, tab, setTab)}
                onPress={() => setTab(t.key)}
                style={[styles.tab, tab === t.key && { backgroundColor: c.card }]}
              >
                <Text style={[styles.tabLabel, { color: tab === t.key ? c.text : c.secondary }]}>{t.label}</Text>
              </Pressable>
            ))}
          </View>
          <ScrollView
            horizontal
            // A keyboard reaches the end of a long command by scrolling the box itself.
            tabIndex={0}
            showsHorizontalScrollIndicator={false}
            style={[styles.command, { borderColor: c.border, backgroundColor: c.background }]}
          >
            <Text selectable numberOfLines={1} style={[styles.commandText, { color: c.text }]}>
              {code ? pairingCommand(tab, code.code) : INSTALL_COMMANDS[tab]}
            </Text>
          </ScrollView>
        </>
      );
    }
    if (step.key === 'approve') {
      if (added) return text(`${added.name} is connected.`);
      return (
        <>
          <Text style={[styles.body, { color: c.secondary }]}>
            When the installer asks for your email, enter{' '}
            <Text style={{ color: c.text, fontWeight: '600' }}>{session?.user?.email || 'your email'}</Text>. Then
            approve it in the Quorvex app on your phone, or enter the code it shows here.
          </Text>
          <Button title="Enter a code instead" variant="plain" onPress={() => router.push('/approve')} />
        </>
      );
    }
    return text(alertText(p.alert));
  };

  const intro = progress ? headingAndLead(progress) : null;
  return (
    <ScrollView style={{ backgroundColor: c.background }} contentContainerStyle={styles.scroll}>
      <View style={[pageWidth, styles.column]}>
        {intro ? (
          <View style={styles.intro}>
            <Text accessibilityRole="header" style={[styles.heading, { color: c.text }]}>
              {intro.heading}
            </Text>
            <Text style={[styles.lead, { color: c.secondary }]}>{intro.lead}</Text>
          </View>
        ) : null}
        {steps.map((step, i) => (
          <View
            key={step.key}
            accessibilityLabel={stepLabel(i + 1, step)}
            style={[
              styles.card,
              { backgroundColor: c.card, borderColor: step.active ? c.tint : 'transparent' },
              !step.done && !step.active && styles.dim,
            ]}
          >
            <View style={styles.cardHead}>
              <View
                style={[
                  styles.badge,
                  step.done
                    ? { backgroundColor: c.tint, borderColor: c.tint }
                    : { borderColor: step.active ? c.tint : c.border },
                ]}
              >
                <Text
                  style={[styles.badgeText, { color: step.done ? c.tintText : step.active ? c.text : c.secondary }]}
                >
                  {step.done ? '✓' : String(i + 1)}
                </Text>
              </View>
              <Text style={[styles.cardTitle, { color: c.text }]}>{step.title}</Text>
            </View>
            <View style={styles.cardBody}>{body(step)}</View>
          </View>
        ))}
        <View style={styles.footer}>
          {done ? (
            <>
              <Button title="Go to my alerts" onPress={() => router.back()} />
              <Button title="Add another computer" variant="plain" onPress={addAnother} />
            </>
          ) : (
            <>
              <Button
                title={p.connected.length ? 'Not now' : 'I’ll do this later'}
                variant="plain"
                onPress={() => router.back()}
              />
              {text('You can come back to this from Computers in Settings.', true)}
            </>
          )}
        </View>
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 20, paddingBottom: 40 },
  column: { gap: 14 },
  intro: { gap: 8, marginBottom: 6 },
  heading: { fontSize: 28, fontWeight: '700' },
  lead: { fontSize: 16, lineHeight: 22 },
  card: { borderRadius: 14, padding: 16, gap: 10, borderWidth: 2 },
  dim: { opacity: 0.6 },
  cardHead: { flexDirection: 'row', alignItems: 'center' },
  badge: {
    width: 28,
    height: 28,
    borderRadius: 14,
    borderWidth: 2,
    alignItems: 'center',
    justifyContent: 'center',
    marginRight: 12,
  },
  badgeText: { fontSize: 15, fontWeight: '700' },
  cardTitle: { flex: 1, fontSize: 17, fontWeight: '600' },
  cardBody: { marginLeft: 40, gap: 10 },
  body: { fontSize: 15, lineHeight: 21 },
  small: { fontSize: 13, lineHeight: 18, textAlign: 'center' },
  tabs: { flexDirection: 'row', borderRadius: 9, padding: 2 },
  tab: { flex: 1, borderRadius: 7, paddingVertical: 6, alignItems: 'center' },
  tabLabel: { fontSize: 13, fontWeight: '600' },
  command: { borderRadius: 10, borderWidth: 1, padding: 12, flexGrow: 0 },
  commandText: { fontFamily: 'ui-monospace, Menlo, monospace', fontSize: 13, lineHeight: 19 },
  footer: { gap: 8, marginTop: 6 },
});
