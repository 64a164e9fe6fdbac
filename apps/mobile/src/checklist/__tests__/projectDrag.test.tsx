import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { Pressable, Text } from 'react-native';
import Animated from 'react-native-reanimated';

import { DragScrollView, DraggableItem, DraggableProject, useItemDrag, useProjectDrag } from '../projectDrag';

type Moves = jest.Mock<void, [number, number]>;

/** Projects named P1, P2, ... holding the named items; moves reorder the lists as the view does. */
function Lists({ start, onMove, onDragging }: { start: string[][]; onMove: Moves; onDragging: jest.Mock }) {
  const [projects, setProjects] = useState(() => start.map((items, i) => ({ name: `P${i + 1}`, items })));
  const { drag, scrollRef } = useProjectDrag(projects.map((p) => p.name).join('\n'), projects.length);
  const moveProject = (from: number, to: number) => {
    onMove(from, to);
    setProjects(moved(projects, from, to));
  };
  const moveItem = (name: string) => (from: number, to: number) => {
    onMove(from, to);
    setProjects(projects.map((p) => (p.name === name ? { name, items: moved(p.items, from, to) } : p)));
  };
  return (
    <DragScrollView ref={scrollRef}>
      {projects.map(({ name, items }, p) => (
        <DraggableProject
          key={name}
          drag={drag}
          index={p}
          count={projects.length}
          name={name}
          onMove={moveProject}
          onDragging={onDragging}
          header={<Text>{name}</Text>}
        >
          <Items items={items} drag={drag} onMove={moveItem(name)} onDragging={onDragging} />
        </DraggableProject>
      ))}
    </DragScrollView>
  );
}

function moved<T>(list: T[], from: number, to: number): T[] {
  const next = [...list];
  next.splice(to, 0, ...next.splice(from, 1));
  return next;
}

function Items(props: {
  items: string[];
  drag: ReturnType<typeof useProjectDrag>['drag'];
  onMove: (from: number, to: number) => void;
  onDragging: jest.Mock;
}) {
  const { items } = props;
  const drag = useItemDrag(props.drag, items.join(), items.length);
  return items.map((name, i) => (
    <DraggableItem
      key={name}
      drag={drag}
      index={i}
      count={items.length}
      name={name}
      target={-1}
      onMove={props.onMove}
      onDragging={props.onDragging}
    >
      {(handle, shell) => (
        <Animated.View style={shell.style} {...shell.keys}>
          {handle}
          <Pressable role="checkbox" aria-checked={false} accessibilityLabel={name} onPress={() => {}} />
          {shell.overlay}
        </Animated.View>
      )}
    </DraggableItem>
  ));
}

function setup(start: string[][]) {
  const onMove: Moves = jest.fn();
  const onDragging = jest.fn();
  render(<Lists start={start} onMove={onMove} onDragging={onDragging} />);
  return { onMove, onDragging };
}

const alt = (key: string) => ({ key, altKey: true });
const region = () => document.getElementById('quorvex-announce');
/** The live region reads `text` (it is emptied first and filled a moment later). */
const says = (text: string) => waitFor(() => expect(region()?.textContent).toBe(text));

describe('an item handle', () => {
  it('is one focusable element with its place as label, the hint as description and only its own keys', () => {
    setup([['A', 'B', 'C']]);
    const first = screen.getByLabelText('A, priority 1 of 3');
    expect(first.getAttribute('role')).toBe('button');
    expect(first.tabIndex).toBe(0);
    expect(first.getAttribute('aria-keyshortcuts')).toBe('Alt+ArrowDown');
    const described = document.getElementById(first.getAttribute('aria-describedby') ?? '');
    expect(described?.textContent).toBe('Drag to change its priority');
    expect(screen.getByLabelText('B, priority 2 of 3').getAttribute('aria-keyshortcuts')).toBe(
      'Alt+ArrowUp Alt+ArrowDown',
    );
    expect(screen.getByLabelText('C, priority 3 of 3').getAttribute('aria-keyshortcuts')).toBe('Alt+ArrowUp');
  });

  it('moves by one place on Alt+ArrowDown, as a drop there would, and keeps the focus and says where', async () => {
    const { onMove, onDragging } = setup([['A', 'B', 'C']]);
    const handle = screen.getByLabelText('A, priority 1 of 3');
    act(() => handle.focus());
    fireEvent.keyDown(handle, alt('ArrowDown'));
    expect(onMove.mock.calls).toEqual([[0, 1]]);
    expect(onDragging).not.toHaveBeenCalled();
    // The same element, relabelled at its new place, still has the focus: the key can be pressed again.
    expect(handle.getAttribute('aria-label')).toBe('A, priority 2 of 3');
    expect(document.activeElement).toBe(handle);
    expect(region()?.getAttribute('aria-live')).toBe('polite');
    await says('A, priority 2 of 3');
    fireEvent.keyDown(handle, alt('ArrowDown'));
    expect(onMove.mock.calls).toEqual([
      [0, 1],
      [1, 2],
    ]);
    expect(document.activeElement).toBe(handle);
    await says('A, priority 3 of 3');
    // At the end nothing moves, and the key is left to the page.
    const atEnd = fireEvent.keyDown(handle, alt('ArrowDown'));
    expect(atEnd).toBe(true);
    expect(onMove).toHaveBeenCalledTimes(2);
  });

  it('moves from the focused row too, without Alt the keys are the page’s', () => {
    const { onMove } = setup([['A', 'B', 'C']]);
    const box = screen.getByLabelText('B');
    act(() => box.focus());
    expect(fireEvent.keyDown(box, { key: 'ArrowUp' })).toBe(true);
    expect(onMove).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(box, alt('ArrowUp'))).toBe(false);
    expect(onMove.mock.calls).toEqual([[1, 0]]);
    expect(document.activeElement).toBe(box);
    expect(screen.getByLabelText('B, priority 1 of 3')).toBeTruthy();
  });

  it('a list of one has no handle and no moves', () => {
    const { onMove } = setup([['Only']]);
    expect(screen.queryByLabelText(/priority/)).toBeNull();
    expect(screen.queryByLabelText(/, project /)).toBeNull();
    const box = screen.getByLabelText('Only');
    fireEvent.keyDown(box, alt('ArrowDown'));
    fireEvent.keyDown(box, alt('ArrowUp'));
    expect(onMove).not.toHaveBeenCalled();
  });
});

describe('a project header', () => {
  it('moves its project, not an item’s key from inside the card', async () => {
    const { onMove } = setup([
      ['A', 'B'],
      ['X', 'Y'],
    ]);
    const header = screen.getByLabelText('P1, project 1 of 2');
    expect(header.getAttribute('aria-keyshortcuts')).toBe('Alt+ArrowDown');
    expect(document.getElementById(header.getAttribute('aria-describedby') ?? '')?.textContent).toBe(
      'Hold and drag to change its priority',
    );
    // An item's move stays the item's.
    fireEvent.keyDown(screen.getByLabelText('B, priority 2 of 2'), alt('ArrowUp'));
    expect(onMove.mock.calls).toEqual([[1, 0]]);
    await says('B, priority 1 of 2');

    act(() => header.focus());
    fireEvent.keyDown(header, alt('ArrowDown'));
    expect(onMove.mock.calls).toEqual([
      [1, 0],
      [0, 1],
    ]);
    expect(document.activeElement).toBe(header);
    expect(header.getAttribute('aria-label')).toBe('P1, project 2 of 2');
    await says('P1, project 2 of 2');
  });
});
