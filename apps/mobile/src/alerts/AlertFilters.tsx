import { useState } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { AlertEvent, Machine } from '@/backend';
import { a11y, useColors } from '@/ui';
import { foldChoices, machineChoices, matchesFilter, projectChoices, type Choice } from './filters';

export type FilterChipsProps = {
  choices: readonly Choice[];
  allLabel: string;
  selected: string | null;
  onSelect: (key: string | null) => void;
  max?: number;
};

function Chip({
  label,
  a11yLabel,
  selected,
  onPress,
}: {
  label: string;
  a11yLabel: string;
  /** Whether it is the chosen filter; not given for a chip that is no choice ("+N more"). */
  selected?: boolean;
  onPress: () => void;
}) {
  const c = useColors();
  return (
    <Pressable
      {...a11y({ role: 'button', label: a11yLabel, state: { selected } })}
      onPress={onPress}
      style={[styles.chip, { backgroundColor: selected ? c.tint : c.card }]}
    >
      <Text numberOfLines={1} style={[styles.chipText, { color: selected ? c.tintText : c.text }]}>
        {label}
      </Text>
    </Pressable>
  );
}

/** A wrapping row of filter chips: "all", the shown choices and, when folded, "+N more". */
export function FilterChips({ choices, allLabel, selected, onSelect, max = Infinity }: FilterChipsProps) {
  const [expanded, setExpanded] = useState(false);
  const { shown, hidden } = foldChoices(choices, selected, max, expanded);
  return (
    <View style={styles.chips}>
      <Chip label={allLabel} a11yLabel={allLabel} selected={selected === null} onPress={() => onSelect(null)} />
      {shown.map((choice) => (
        <Chip
          key={choice.key}
          label={choice.label}
          a11yLabel={`Only ${choice.label}`}
          selected={choice.key === selected}
          onPress={() => onSelect(choice.key)}
        />
      ))}
      {hidden > 0 ? (
        <Chip label={`+${hidden} more`} a11yLabel={`Show ${hidden} more`} onPress={() => setExpanded(true)} />
      ) : null}
    </View>
  );
}

type MachineFilterProps = {
  machines: ReadonlyMap<string, Machine>;
  events: readonly AlertEvent[];
  selected: string | null;
  onSelect: (key: string | null) => void;
};

export function MachineFilter({ machines, events, selected, onSelect }: MachineFilterProps) {
  const choices = machineChoices(machines, events);
  if (choices.length === 0) return null;
  return <FilterChips choices={choices} allLabel="All computers" selected={selected} onSelect={onSelect} />;
}

type ProjectFilterProps = {
  events: readonly AlertEvent[];
  selected: string | null;
  onSelect: (key: string | null) => void;
};

export function ProjectFilter({ events, selected, onSelect }: ProjectFilterProps) {
  const choices = projectChoices(events, selected);
  if (choices.length === 0) return null;
  return <FilterChips choices={choices} allLabel="All projects" selected={selected} onSelect={onSelect} max={6} />;
}

export type AlertFiltersProps = {
  machines: ReadonlyMap<string, Machine>;
  events: readonly AlertEvent[];
  machineId: string | null;
  project: string | null;
  onMachine: (id: string | null) => void;
  onProject: (project: string | null) => void;
};

/** The computer chips over the project chips of the chosen computer. */
export function AlertFilters({ machines, events, machineId, project, onMachine, onProject }: AlertFiltersProps) {
  const c = useColors();
  const ofMachine = events.filter((e) => matchesFilter(e, { machineId }));
  const both = machineChoices(machines, events).length > 0 && projectChoices(ofMachine, project).length > 0;
  return (
    <View>
      <MachineFilter machines={machines} events={events} selected={machineId} onSelect={onMachine} />
      {both ? <View style={[styles.divider, { backgroundColor: c.border }]} /> : null}
      <ProjectFilter events={ofMachine} selected={project} onSelect={onProject} />
    </View>
  );
}

const styles = StyleSheet.create({
  chips: { flexDirection: 'row', flexWrap: 'wrap', gap: 8 },
  chip: { borderRadius: 16, paddingHorizontal: 12, paddingVertical: 6, maxWidth: 200 },
  chipText: { fontSize: 14, fontWeight: '500' },
  divider: { height: 1, marginVertical: 2 },
});
