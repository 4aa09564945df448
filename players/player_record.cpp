// Placeholder translation unit; the player file comes with its own sources.
