"""What the end-to-end scripts share about the accessibility bus's tree of objects."""


def walk(accessible):
    """The accessible and everything below it, depth first."""
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)
