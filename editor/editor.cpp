// Placeholder translation unit; the editor comes with its own sources.
