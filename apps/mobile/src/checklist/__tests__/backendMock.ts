// The checklist procedures as jest mocks; every test file that loads the model mocks '@/backend' with this.
export const api = {
  myChecklist: jest.fn(),
  itemAlerts: jest.fn(),
  setChecked: jest.fn(),
  rename: jest.fn(),
  dismissSuggestion: jest.fn(),
  removeChecked: jest.fn(),
  setNote: jest.fn(),
  setTag: jest.fn(),
  clearAll: jest.fn(),
  projectOrder: jest.fn(),
  saveProjectOrder: jest.fn(),
  itemOrder: jest.fn(),
  saveItemOrder: jest.fn(),
};

export const backendMock = () => ({
  // What the alerts feature and the live module read when they load; nothing here signs in or connects.
  auth: { accessToken: jest.fn(), onAuthChange: jest.fn() },
  setWriteListener: jest.fn(),
  checklist: api,
  events: { updateArchivedAt: jest.fn() },
  machines: { selectMachines: jest.fn(), MACHINE_COLUMNS: '' },
});

export const ok = <T>(data: T) => ({ data, error: null });
export const fail = (error: string) => ({ data: null, error });

/** The order procedures over one stored copy of each order, as the backend keeps them; answers the copies. */
export function storedOrders(items: string[] = [], projects: string[] = []) {
  const stored = { items, projects };
  api.itemOrder.mockImplementation(async () => ok(stored.items));
  api.projectOrder.mockImplementation(async () => ok(stored.projects));
  api.saveItemOrder.mockImplementation(async (ids: string[]) => {
    stored.items = [...ids];
    return ok(null);
  });
  api.saveProjectOrder.mockImplementation(async (names: string[]) => {
    stored.projects = [...names];
    return ok(null);
  });
  return stored;
}
