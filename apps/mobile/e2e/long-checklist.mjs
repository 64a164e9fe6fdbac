// A long checklist of ordinary items for the benchmark and the screenshots: titles of a few words, a
// description on every third item, some done items and a ranked top three in some projects. The same
// every time.

const PROJECTS = ['web-app', 'api', 'docs', 'mobile', 'infra', 'billing', 'search', 'auth', 'design', 'data'];
const VERBS = ['Fix', 'Add', 'Tidy', 'Move', 'Test', 'Speed up', 'Document', 'Rename', 'Split', 'Check'];
const THINGS = [
  'the login redirect',
  'rate limiting on uploads',
  'the settings page',
  'dark mode in the editor',
  'the invoice export',
  'flaky payment tests',
  'the search index rebuild',
  'error messages on sign-up',
  'the onboarding checklist',
  'the nightly backup job',
  'keyboard shortcuts',
  'the release notes',
];
const BLURBS = [
  'The agent found the cause in the session middleware and has a patch ready for review.',
  'Waiting on the staging deploy before the change can be checked end to end.',
  'Half done: the API side works, the page still shows the old wording.',
  'Tests pass locally; one case fails on the build machine with a timeout.',
];

/** The project name of item i among `projects` projects. */
export const projectOf = (i, projects) =>
  `${PROJECTS[(i % projects) % PROJECTS.length]}${i % projects >= PROJECTS.length ? `-${Math.floor((i % projects) / PROJECTS.length) + 1}` : ''}`;

/** `n` items in `projects` projects, as `makeChecklist` takes them. */
export function longChecklist(n, projects = 20) {
  return Array.from({ length: n }, (_, i) => ({
    project: projectOf(i, projects),
    title: `${VERBS[i % VERBS.length]} ${THINGS[(i * 7) % THINGS.length]} (${i + 1})`,
    description: i % 3 === 0 ? BLURBS[i % BLURBS.length] : null,
  }));
}

/** How such a list is arranged: every eleventh item done, the first three items of every fourth project ranked. */
export function arrangeLong(ids, projects = 20) {
  const done = ids.filter((_, i) => i % 11 === 5);
  const ranked = ids.filter((_, i) => (i % projects) % 4 === 0 && i < 3 * projects && i % 11 !== 5);
  return { done, item_order: ranked };
}
