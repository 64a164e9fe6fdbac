// A choice list shown as a section: the chosen option, and when opened the others, with a search from
// nine options on and the recent choices first.
import { useState } from 'react';
import { Pressable, StyleSheet, Text, TextInput, View } from 'react-native';

import { Row, Section, a11y, useColors } from '@/ui';
import { pickerView, type PickerOption } from './picker';

export type PickerProps = {
  title: string;
  options: readonly PickerOption[];
  selected?: string | null;
  recent?: readonly string[];
  allTitle?: string;
  searchPlaceholder?: string;
  onSelect: (key: string) => void;
};

export function Picker({
  title,
  options,
  selected,
  recent = [],
  allTitle,
  searchPlaceholder = 'Search',
  onSelect,
}: PickerProps) {
  const c = useColors();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const chosen = options.find((o) => o.key === selected) ?? null;
  const changeable = options.length > 1;
  const view = pickerView(options, recent, search);

  const choose = (key: string) => {
    onSelect(key);
    setOpen(false);
    setSearch('');
  };
  const toggle = () => {
    if (open) setSearch('');
    setOpen(!open);
  };

  const headerContent = (
    <>
      <View style={styles.headerTexts}>
        <Text numberOfLines={1} style={[styles.headerTitle, { color: c.text }]}>
          {chosen?.title ?? 'Choose one'}
        </Text>
        {chosen?.detail ? (
          <Text numberOfLines={1} style={[styles.headerDetail, { color: c.secondary }]}>
            {chosen.detail}
          </Text>
        ) : null}
      </View>
      {changeable ? <Text style={[styles.change, { color: c.tint }]}>{open ? 'Close' : 'Change'}</Text> : null}
    </>
  );
  const header = changeable ? (
    <Pressable
      {...a11y({
        role: 'button',
        state: { expanded: open },
        hint: open ? 'Closes the list' : 'Shows the other choices',
      })}
      onPress={toggle}
      style={({ pressed }) => [
        styles.header,
        open && { borderBottomWidth: 1, borderBottomColor: c.border },
        pressed && { backgroundColor: c.border },
      ]}
    >
      {headerContent}
    </Pressable>
  ) : (
    <View style={styles.header}>{headerContent}</View>
  );

  if (!open) return <Section title={title}>{header}</Section>;

  const rows = (list: PickerOption[]) =>
    list.map((o, i) => (
      <Row
        key={o.key}
        title={o.key === selected ? `✓ ${o.title}` : o.title}
        detail={o.detail}
        last={i === list.length - 1}
        onPress={() => choose(o.key)}
      />
    ));
  const onlyMatch = () => {
    if (view.list.length === 1) choose(view.list[0].key);
  };
  return (
    <View style={styles.open}>
      <Section title={title}>
        {header}
        {view.showSearch ? (
          <TextInput
            value={search}
            onChangeText={setSearch}
            placeholder={searchPlaceholder}
            placeholderTextColor={c.secondary}
            autoCapitalize="none"
            autoCorrect={false}
            returnKeyType="done"
            onSubmitEditing={onlyMatch}
            accessibilityLabel={searchPlaceholder}
            style={[styles.search, { borderColor: c.border, backgroundColor: c.input, color: c.text }]}
          />
        ) : null}
      </Section>
      {view.recent.length ? <Section title="Recent">{rows(view.recent)}</Section> : null}
      <Section title={view.recent.length ? allTitle : undefined}>
        {view.nothing !== null ? <Row title={`Nothing matches “${view.nothing}”`} last /> : rows(view.list)}
      </Section>
    </View>
  );
}

const styles = StyleSheet.create({
  open: { gap: 16 },
  header: { flexDirection: 'row', alignItems: 'center', gap: 12, paddingHorizontal: 16, paddingVertical: 12 },
  headerTexts: { flex: 1, gap: 2 },
  headerTitle: { fontSize: 17 },
  headerDetail: { fontSize: 14 },
  change: { fontSize: 17 },
  search: {
    margin: 12,
    borderWidth: 1,
    borderRadius: 10,
    paddingHorizontal: 12,
    paddingVertical: 10,
    fontSize: 17,
  },
});
