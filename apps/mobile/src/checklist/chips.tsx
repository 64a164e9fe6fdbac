// The small parts the checklist view and the item screen share: rank badges, tag chips, priority chips.
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { ChecklistTag, TagMap } from '@/backend';
import { a11y, useColors, type Colors } from '@/ui';

import { TOP_RANKS } from './order';
import { CHECKLIST_TAGS, tagSet } from './wording';

export function rankColors(c: Colors, rank: number): { background: string; text: string } {
  if (rank === 1) return { background: c.rank1, text: c.rank1Text };
  if (rank === 2) return { background: c.rank2, text: c.rank2Text };
  return { background: c.rank3, text: c.rank3Text };
}

export function RankBadge({ rank, large = false }: { rank: number | null | undefined; large?: boolean }) {
  const c = useColors();
  if (rank == null || rank < 1 || rank > TOP_RANKS) return null;
  const { background, text } = rankColors(c, rank);
  return (
    <View
      accessibilityLabel={`Top ${rank} priority`}
      style={[large ? styles.badgeLarge : styles.badge, { backgroundColor: background }]}
    >
      <Text style={[large ? styles.badgeTextLarge : styles.badgeText, { color: text }]}>{`#${rank}`}</Text>
    </View>
  );
}

type ChipProps = {
  label: string;
  selected: boolean;
  filled: { background: string; text: string };
  onPress?: () => void;
  disabled?: boolean;
  a11yLabel: string;
  hint?: string;
  suffix?: string;
};

function Chip({ label, selected, filled, onPress, disabled, a11yLabel, hint, suffix }: ChipProps) {
  const c = useColors();
  return (
    <Pressable
      {...a11y({ role: 'button', label: a11yLabel, state: { selected, disabled }, hint })}
      disabled={disabled}
      onPress={onPress}
      style={({ pressed }) => [
        styles.chip,
        selected
          ? { backgroundColor: filled.background, borderColor: filled.background }
          : { backgroundColor: c.card, borderColor: c.border },
        { opacity: pressed ? 0.6 : 1 },
      ]}
    >
      <Text style={[styles.chipText, { color: selected ? filled.text : c.text }]}>
        {label}
        {suffix ? <Text style={styles.suffix}>{suffix}</Text> : null}
      </Text>
    </Pressable>
  );
}

export function TagChips({
  tags,
  disabled = false,
  onToggle,
}: {
  tags: TagMap | null | undefined;
  disabled?: boolean;
  onToggle: (tag: ChecklistTag, on: boolean) => void;
}) {
  const c = useColors();
  return (
    <View style={styles.chips}>
      {CHECKLIST_TAGS.map((t) => {
        const set = tagSet(tags, t.tag);
        const ai = tags?.[t.tag] === 'ai';
        return (
          <Chip
            key={t.tag}
            label={`${t.icon} ${t.label}`}
            suffix={ai ? ' · AI' : undefined}
            selected={set}
            filled={{ background: c.tint, text: c.tintText }}
            disabled={disabled}
            onPress={() => onToggle(t.tag, !set)}
            a11yLabel={t.label}
            hint={ai ? 'Set by the AI on your computer. Tap to take it off.' : undefined}
          />
        );
      })}
    </View>
  );
}

export function PriorityChips({
  rank,
  disabled = false,
  onPick,
}: {
  rank: number | null;
  disabled?: boolean;
  onPick: (rank: number | null) => void;
}) {
  const c = useColors();
  const ranks = Array.from({ length: TOP_RANKS }, (_, i) => i + 1);
  return (
    <View style={styles.chips}>
      {ranks.map((r) => (
        <Chip
          key={r}
          label={`#${r}`}
          selected={rank === r}
          filled={rankColors(c, r)}
          disabled={disabled || rank === r}
          onPress={() => onPick(r)}
          a11yLabel={`Top ${r} priority`}
        />
      ))}
      <Chip
        label="None"
        selected={rank === null}
        filled={{ background: c.tint, text: c.tintText }}
        disabled={disabled || rank === null}
        onPress={() => onPick(null)}
        a11yLabel="No priority"
      />
      {rank !== null && rank > TOP_RANKS && (
        <Text style={[styles.chipText, styles.now, { color: c.secondary }]}>{`Now #${rank}`}</Text>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  badge: { borderRadius: 6, paddingHorizontal: 6, paddingVertical: 1, marginTop: 1 },
  badgeText: { fontSize: 13, fontWeight: '700', lineHeight: 18 },
  badgeLarge: { borderRadius: 8, paddingHorizontal: 10, paddingVertical: 3, alignSelf: 'flex-start' },
  badgeTextLarge: { fontSize: 15, fontWeight: '700', lineHeight: 20 },
  chips: { flexDirection: 'row', flexWrap: 'wrap', gap: 8, alignItems: 'center' },
  chip: { borderWidth: 1, borderRadius: 999, paddingHorizontal: 10, paddingVertical: 6 },
  chipText: { fontSize: 14, fontWeight: '600' },
  suffix: { fontWeight: '400', opacity: 0.8 },
  now: { fontWeight: '400' },
});
