import { writeChanges } from '../changes';

describe('writeChanges', () => {
  it.each([
    ['POST', 'rpc/set_checklist_item_checked', ['checklist']],
    ['POST', 'rpc/clear_my_checklist', ['checklist', 'jobs']],
    ['POST', 'rpc/set_session_note?select=*', ['alerts', 'checklist']],
    ['POST', 'rpc/send_remote_prompt', ['prompts']],
    ['POST', '//rpc/remove_checked_items', ['checklist']],
    ['PATCH', 'machines?id=eq.m1', ['alerts']],
    ['DELETE', '/machines?id=eq.m1', ['alerts']],
    ['GET', 'machines?select=id', []],
    ['HEAD', 'rpc/set_session_note', []],
    ['PATCH', 'events?id=in.(a,b)', []],
    ['DELETE', 'channels?id=eq.c1', []],
    ['POST', 'rpc/register_sign_in', []],
    ['POST', 'rpc/constructor', []],
    ['POST', 'constructor', []],
    ['POST', 'machines_archive', []],
    ['POST', '', []],
  ])('%s %s gives %j', (method, path, kinds) => {
    expect(writeChanges(method, path)).toEqual(kinds);
  });
});
