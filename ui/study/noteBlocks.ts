// A note's content as the block editor keeps it and the engine stores it: a list of blocks,
// each {id, type, props, content, children}. The interface passes them through unread except
// where noted (the heading outline).
export type NoteBlock = Readonly<Record<string, unknown>>;
export type NoteBlocks = readonly NoteBlock[];
