// Folder labels and the remembered computer and folders.
import { folderLabels } from '../folderLabels';
import { lastMachine, recentFolders, rememberFolder } from '../remembered';

describe('folderLabels', () => {
  it.each([
    [
      ['/home/a/app', '/work/a/app'],
      ['home › app', 'work › app'],
    ],
    [
      ['/src/x/app', '/src/y/app'],
      ['x › app', 'y › app'],
    ],
    [
      ['/p/b/x/app', '/p/c/x/app', '/p/b/y/app'],
      ['b › x › app', 'c › app', 'b › y › app'],
    ],
    [
      ['/app', '/x/app'],
      ['app', 'x › app'],
    ],
    [
      ['C:\\code\\api', '/srv/web', '/'],
      ['api', 'web', '/'],
    ],
    [
      ['/same/app', '/same/app/'],
      ['app', 'app'],
    ],
  ])('%j', (folders, labels) => {
    const map = folderLabels(folders);
    expect(folders.map((f) => map.get(f))).toEqual(labels);
  });
});

describe('remembered choices', () => {
  beforeEach(() => localStorage.clear());

  it('keeps at most five folders, the latest first, without repeats', () => {
    for (const f of ['a', 'b', 'c', 'd', 'e', 'f']) rememberFolder('m1', f);
    expect(recentFolders('m1')).toEqual(['f', 'e', 'd', 'c', 'b']);
    rememberFolder('m1', 'c');
    expect(recentFolders('m1')).toEqual(['c', 'f', 'e', 'd', 'b']);
    expect(recentFolders('m2')).toEqual([]);
    expect(lastMachine()).toBe('m1');
  });

  it.each([
    ['not JSON', '{oops'],
    ['not a list', '{"a":1}'],
  ])('reads a stored value that is %s as no folders', (_, value) => {
    localStorage.setItem('quorvex.remote_folders.m1', value);
    expect(recentFolders('m1')).toEqual([]);
  });

  it('drops the elements that are not texts', () => {
    localStorage.setItem('quorvex.remote_folders.m1', '["/a", 3, null, "/b"]');
    expect(recentFolders('m1')).toEqual(['/a', '/b']);
  });

  it('treats a failing storage as empty and remembers nothing', () => {
    const get = jest.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const set = jest.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(lastMachine()).toBeNull();
      expect(recentFolders('m1')).toEqual([]);
      expect(() => rememberFolder('m1', '/a')).not.toThrow();
    } finally {
      get.mockRestore();
      set.mockRestore();
    }
  });
});
