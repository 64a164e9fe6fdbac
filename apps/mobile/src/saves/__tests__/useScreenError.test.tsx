// A screen's error notice: a write's failure stays until the user acts, and one that answers after its
// screen has gone is shown by the screen showing the same place then.
import { act, cleanup, render } from '@testing-library/react';

import { endUserScope } from '@/session/userScope';
import { useScreenError, type ScreenError } from '../useScreenError';

const shown: Record<string, ScreenError> = {};
function Probe({ name, place }: { name: string; place?: string }) {
  shown[name] = useScreenError(place);
  return null;
}

afterEach(() => {
  act(() => shown.b?.acting());
  cleanup();
});

describe('useScreenError', () => {
  it('keeps a load’s failure until a load succeeds, and a write’s over it until the user acts', () => {
    render(<Probe name="a" />);
    act(() => shown.a.loadFailed('load'));
    act(() => shown.a.writeFailed('write'));
    act(() => shown.a.loaded());
    expect(shown.a.text).toBe('write');
    act(() => shown.a.acting());
    expect(shown.a.text).toBeNull();
    act(() => shown.a.loadFailed('load'));
    act(() => shown.a.loaded());
    expect(shown.a.text).toBeNull();
  });

  it('shows a write’s failure reported by a screen that has gone on the screen showing its place now', () => {
    const first = render(<Probe name="a" place="settings" />);
    const gone = shown.a;
    first.unmount();
    render(
      <>
        <Probe name="b" place="settings" />
        <Probe name="other" place="alert:1" />
        <Probe name="unplaced" />
      </>,
    );
    act(() => gone.writeFailed("Couldn't turn email alerts on"));
    expect([shown.b.text, shown.other.text, shown.unplaced.text]).toEqual([
      "Couldn't turn email alerts on",
      null,
      null,
    ]);
    // Kept for a screen opened later, until the user acts there.
    cleanup();
    render(<Probe name="b" place="settings" />);
    expect(shown.b.text).toBe("Couldn't turn email alerts on");
    act(() => shown.b.acting());
    expect(shown.b.text).toBeNull();
  });

  it('drops a failure that answers after its sign-in ended, and shows those of the next sign-in', () => {
    for (const place of ['settings', undefined]) {
      const first = render(<Probe name="a" place={place} />);
      const gone = shown.a;
      act(() => gone.acting());
      act(() => endUserScope());
      first.unmount();
      render(<Probe name="b" place={place} />);
      act(() => gone.writeFailed("Couldn't turn email alerts on"));
      expect(shown.b.text).toBeNull();
      act(() => shown.b.writeFailed("Couldn't remove Pixel 8"));
      expect(shown.b.text).toBe("Couldn't remove Pixel 8");
      act(() => shown.b.acting());
      cleanup();
    }
  });

  it('forgets a kept failure when the sign-in ends', () => {
    render(<Probe name="b" place="settings" />);
    act(() => shown.b.writeFailed("Couldn't remove Pixel 8"));
    act(() => endUserScope());
    expect(shown.b.text).toBeNull();
  });
});
