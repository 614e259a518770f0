# Sources of the Dante side.
