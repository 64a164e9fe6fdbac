export { ArchiveScreen as default } from '../src/alerts';
