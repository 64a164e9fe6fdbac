// The checklist tab of the home screen. Until the checklist itself exists it shows its header and its
// empty state, with the same properties the full view takes.
import type { ReactNode } from 'react';
import { ScrollView, StyleSheet, Text, View } from 'react-native';

import { pageWidth, useColors } from '@/ui';

export type ChecklistViewProps = {
  header?: ReactNode;
  refreshKey?: number;
  empty?: ReactNode;
  bottomInset?: number;
};

export function ChecklistView({ header, empty, bottomInset = 0 }: ChecklistViewProps) {
  const c = useColors();
  return (
    <ScrollView
      style={{ backgroundColor: c.background }}
      contentContainerStyle={[styles.content, { paddingBottom: 16 + bottomInset }]}
    >
      <View style={[pageWidth, styles.column]}>
        {header}
        {empty ?? (
          <Text style={[styles.empty, { color: c.secondary }]}>
            Nothing yet. After a session’s first alert, the coding agent on its computer reads it and puts the work
            here, with sessions on the same task sharing an item. Questions and quick chores stay off. Only you check
            items off.
          </Text>
        )}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  content: { padding: 16 },
  column: { gap: 16 },
  empty: { fontSize: 16, lineHeight: 22, textAlign: 'center', marginTop: 40, marginHorizontal: 8 },
});
